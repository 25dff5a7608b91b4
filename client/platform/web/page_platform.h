#pragma once
// The page's side of the browser platform, in platform_bridge.js: local storage, fetch, the local
// date and time, and the page's settings.

extern "C" {
// The text kept under `key` in the page's local storage, as a malloc'ed UTF-8 text the caller frees;
// null when there is none (or the browser keeps no storage for the page).
char* wickspin_storage_get(const char* key);
// Keeps `value` under `key`; 0 when the browser refused (storage full or turned off).
int wickspin_storage_set(const char* key, const char* value);
void wickspin_storage_remove(const char* key);

// Sends an HTTP request with fetch; the answer comes to wickspin_fetch_answer with the same id.
// `content_type` and `bearer` may be empty; `body` is sent only when non-empty.
void wickspin_fetch(int id, const char* method, const char* url, const char* content_type, const char* body, const char* bearer);

// The local date and time: year, month, day, hour, minute, second, millisecond.
void wickspin_local_time(int* parts);

// The address of the page's return page (oauth_return.html beside it), malloc'ed.
char* wickspin_return_url();
// Opens `url` in a window of its own for social flow `id`, adding the PKCE challenge of `verifier`
// (code_challenge, S256) when it is not empty; what its redirect brings back to the return page,
// or its closing, or `timeout_ms` passing, reaches wickspin_social_back. 0 when the browser opened
// no window.
int wickspin_social_open(int id, const char* url, const char* verifier, double timeout_ms);

// The page's settings (settings.json beside it) as JSON text, malloc'ed; "{}" when there are none.
char* wickspin_page_settings();
}
