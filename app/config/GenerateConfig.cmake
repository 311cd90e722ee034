cmake_minimum_required(VERSION 3.25)
# Reads corvela.config and writes the C++ source of the configuration dictionary.
# In: CONFIG_FILE, OUTPUT. Values of the form ${NAME:-stand-in} come from the environment.
file(STRINGS "${CONFIG_FILE}" lines ENCODING UTF-8)
set(entries "")
set(keys "")
set(fallbacks "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
        continue()
    endif()
    if(NOT line MATCHES "^([A-Z][A-Z0-9_]*)=(.*)$")
        message(FATAL_ERROR "configuration: not KEY=VALUE: ${line}")
    endif()
    set(key "${CMAKE_MATCH_1}")
    set(value "${CMAKE_MATCH_2}")
    if(value MATCHES "^\\$\\{([A-Z][A-Z0-9_]*):-(.*)\\}$")
        set(variable "${CMAKE_MATCH_1}")
        set(standIn "${CMAKE_MATCH_2}")
        if(DEFINED ENV{${variable}} AND NOT "$ENV{${variable}}" STREQUAL "")
            set(value "$ENV{${variable}}")
        else()
            set(value "${standIn}")
            list(APPEND fallbacks "${variable}")
        endif()
    endif()
    if(value MATCHES "\\)cfg\"")
        message(FATAL_ERROR "configuration: the value of ${key} cannot be embedded")
    endif()
    list(APPEND keys "${key}")
    string(APPEND entries "        {\"${key}\", R\"cfg(${value})cfg\"},\n")
endforeach()
foreach(required IOS_GOOGLE_MAP_API_KEY AIRBRIDGE_APP_NAME AIRBRIDGE_APP_TOKEN)
    if(NOT required IN_LIST keys)
        message(FATAL_ERROR "configuration: ${CONFIG_FILE} lacks the mandatory key ${required}")
    endif()
endforeach()
if(fallbacks)
    list(JOIN fallbacks ", " names)
    message(STATUS "configuration: development stand-ins for ${names}")
endif()
file(CONFIGURE OUTPUT "${OUTPUT}.new" CONTENT "// Generated from app/config/corvela.config at build time. Do not edit.
#include \"app/config/BuildConfiguration.h\"

#include \"platform/services/Configuration.h\"

namespace corvela {

foundation::Record buildConfiguration() {
    return {
${entries}    };
}

namespace {

// The configuration service holds the dictionary from the moment the app is loaded.
[[maybe_unused]] const bool loaded = [] {
    services::Configuration::set(buildConfiguration());
    return true;
}();

}  // namespace
}  // namespace corvela
" @ONLY)
# Rewrite only on change, so that an unchanged configuration rebuilds nothing.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
