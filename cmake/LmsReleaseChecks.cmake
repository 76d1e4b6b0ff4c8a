# A Release build is what students install: it must name the real service, and
# it trusts only the system's certificate authorities. The one exception is a
# development package (dev_package true): it may keep the development CA, but
# only while it talks to a service on this machine.
function(lms_release_checks build_type base_url trust_anchor_var)
    set(dev_package "${ARGV3}")
    if(NOT build_type STREQUAL "Release")
        return()
    endif()
    if(dev_package)
        if(NOT base_url MATCHES "^https://(127\\.0\\.0\\.1|localhost)(:[0-9]+)?/?$")
            message(FATAL_ERROR
                "A development package talks to a service on this machine only "
                "(https://127.0.0.1:port); LMS_BASE_URL is '${base_url}'.")
        endif()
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
    lms_release_checks("${LMS_CHECK_BUILD_TYPE}" "${LMS_CHECK_BASE_URL}" _anchor "${LMS_CHECK_DEV_PACKAGE}")
    message(STATUS "trust anchor: '${_anchor}'")
endif()
