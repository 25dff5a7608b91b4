#pragma once

#include <toml++/toml.h>

namespace wickspin::server {

// Refuses a config file that names a table or key the server does not read, or gives a key a
// value of the wrong kind (config_keys.h), with std::runtime_error "FILE:LINE:COLUMN: ...": a
// misspelt key would otherwise leave its setting at the default without a word.
void check_config_shape(const toml::table& file);

} // namespace wickspin::server
