// The page's side of the browser platform (page_platform.h says what each call does): local
// storage, fetch, the local clock and the page's settings.
mergeInto(LibraryManager.library, {
  $WickspinPlatform: {
    copy: function (text) {
      var bytes = lengthBytesUTF8(text) + 1;
      var copy = _malloc(bytes);
      stringToUTF8(text, copy, bytes);
      return copy;
    },
  },

  wickspin_storage_get__deps: ['$WickspinPlatform', 'malloc'],
  wickspin_storage_get: function (key) {
    var value = null;
    try { value = window.localStorage.getItem(UTF8ToString(key)); } catch (ignored) {}
    return value === null ? 0 : WickspinPlatform.copy(value);
  },
  wickspin_storage_set: function (key, value) {
    try {
      window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
      return 1;
    } catch (refused) {
      return 0;
    }
  },
  wickspin_storage_remove: function (key) {
    try { window.localStorage.removeItem(UTF8ToString(key)); } catch (ignored) {}
  },

  wickspin_fetch__deps: ['malloc', 'free'],
  wickspin_fetch: function (id, method, url, contentType, body, bearer) {
    var headers = {};
    var type = UTF8ToString(contentType);
    var token = UTF8ToString(bearer);
    var text = UTF8ToString(body);
    if (type) headers['Content-Type'] = type;
    if (token) headers['Authorization'] = 'Bearer ' + token;
    var request = {method: UTF8ToString(method), headers: headers, credentials: 'omit', cache: 'no-store'};
    if (text) request.body = text;
    var answer = function (networkError, status, reply) {
      var bytes = lengthBytesUTF8(reply);
      var copy = _malloc(bytes + 1);
      stringToUTF8(reply, copy, bytes + 1);
      Module['_wickspin_fetch_answer'](id, networkError, status, copy, bytes);
      _free(copy);
    };
    fetch(UTF8ToString(url), request)
      .then(function (response) {
        return response.text().then(function (reply) { answer(0, response.status, reply); });
      })
      .catch(function () { answer(1, 0, ''); });
  },

  wickspin_local_time: function (parts) {
    var now = new Date();
    var values = [now.getFullYear(), now.getMonth() + 1, now.getDate(), now.getHours(), now.getMinutes(), now.getSeconds(),
                  now.getMilliseconds()];
    for (var i = 0; i < values.length; ++i) HEAP32[(parts >> 2) + i] = values[i];
  },

  wickspin_return_url__deps: ['$WickspinPlatform', 'malloc'],
  wickspin_return_url: function () { return WickspinPlatform.copy(new URL('oauth_return.html', window.location.href).href); },

  // One social window at a time: a new one ends the one before (as closed).
  wickspin_social_open__deps: ['$WickspinPlatform', 'malloc', 'free'],
  wickspin_social_open: function (id, url, verifier, timeout) {
    var page = UTF8ToString(url);
    var proof = UTF8ToString(verifier);
    var flows = WickspinPlatform;
    if (flows.social) flows.social.finish(null);
    var popup = window.open('', 'wickspin-social', 'popup,width=520,height=680');
    if (!popup) return 0;
    var channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('wickspin-return') : null;
    var flow = {
      finish: function (query) {
        if (flows.social !== flow) return;
        flows.social = null;
        clearInterval(flow.watch);
        clearTimeout(flow.timer);
        if (channel) channel.close();
        var text = 0;
        if (query !== null) text = WickspinPlatform.copy(query);
        Module['_wickspin_social_back'](id, text);
        if (text) _free(text);
      },
    };
    flows.social = flow;
    if (channel) channel.onmessage = function (event) { flow.finish(String((event.data && event.data.query) || '')); };
    // A window closed without coming back is a cancel (after a moment for its message to arrive).
    flow.watch = setInterval(function () {
      if (popup.closed) setTimeout(function () { flow.finish(null); }, 500);
    }, 500);
    flow.timer = setTimeout(function () {
      flow.finish(null);
      try { popup.close(); } catch (ignored) {}
    }, timeout);
    var base64url = function (bytes) {
      var text = '';
      new Uint8Array(bytes).forEach(function (b) { text += String.fromCharCode(b); });
      return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
    };
    var address = proof
      ? window.crypto.subtle.digest('SHA-256', new TextEncoder().encode(proof)).then(function (digest) {
          return page + '&code_challenge=' + base64url(digest) + '&code_challenge_method=S256';
        })
      : Promise.resolve(page);
    address.then(function (full) { popup.location.href = full; }).catch(function () {
      try { popup.close(); } catch (ignored) {}
      flow.finish(null);
    });
    return 1;
  },

  wickspin_page_settings__deps: ['$WickspinPlatform', 'malloc'],
  wickspin_page_settings: function () { return WickspinPlatform.copy(Module['wickspinSettings'] || '{}'); },
});
