# Warnings for our own code only.
function(lms_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()

# Sources of a folder tree, picked up as files are added.
function(lms_glob_sources out dir)
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS
        "${dir}/*.cpp" "${dir}/*.h")
    set(${out} ${_files} PARENT_SCOPE)
endfunction()

# One Qt Test executable per tst_*.cpp file in a folder, registered with CTest.
# Extra sources in the folder (not tst_*) are shared helpers linked into each test.
function(lms_add_test_dir dir)
    cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS "${dir}/tst_*.cpp")
    file(GLOB _helpers CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    list(FILTER _helpers EXCLUDE REGEX "/tst_[^/]*\\.cpp$")
    foreach(_src ${_tests})
        get_filename_component(_name ${_src} NAME_WE)
        add_executable(${_name} ${_src} ${_helpers})
        target_link_libraries(${_name} PRIVATE Qt6::Test lms_testsupport ${ARG_LIBS})
        lms_warnings(${_name})
        add_test(NAME ${_name} COMMAND ${_name})
        set_tests_properties(${_name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
            LABELS "${ARG_LABELS}")
    endforeach()
endfunction()

# Every folder below a tests root (and the root itself) gets lms_add_test_dir.
function(lms_add_tests root)
    cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
    file(GLOB_RECURSE _all CONFIGURE_DEPENDS "${root}/tst_*.cpp")
    set(_dirs "")
    foreach(_f ${_all})
        get_filename_component(_d ${_f} DIRECTORY)
        list(APPEND _dirs ${_d})
    endforeach()
    list(REMOVE_DUPLICATES _dirs)
    foreach(_d ${_dirs})
        lms_add_test_dir(${_d} LIBS ${ARG_LIBS} LABELS ${ARG_LABELS})
    endforeach()
endfunction()
