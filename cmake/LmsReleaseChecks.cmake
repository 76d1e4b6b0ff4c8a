# A Release build is what students install: it must name the real service, and
# it trusts only the system's certificate authorities.
function(lms_release_checks build_type base_url trust_anchor_var)
    if(NOT build_type STREQUAL "Release")
        return()
    endif()
    if(NOT base_url MATCHES "^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?/?$")
        message(FATAL_ERROR
            "A Release build needs LMS_BASE_URL set to the service's https origin "
            "(https://host or https://host:port); it is '${base_url}'.")
    endif()
    if(${trust_anchor_var})
        message(WARNING "LMS_DEV_TRUST_ANCHOR is for development builds; this Release build ignores it.")
        set(${trust_anchor_var} "" PARENT_SCOPE)
    endif()
endfunction()

# Run as a script (cmake -P) to check the rule on its own.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED LMS_CHECK_BUILD_TYPE)
    set(_anchor "${LMS_CHECK_TRUST_ANCHOR}")
    lms_release_checks("${LMS_CHECK_BUILD_TYPE}" "${LMS_CHECK_BASE_URL}" _anchor)
    message(STATUS "trust anchor: '${_anchor}'")
endif()
