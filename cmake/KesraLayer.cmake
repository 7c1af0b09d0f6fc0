# One static library per layer, from the sources its CMakeLists.txt lists.
function(kesra_layer name)
    cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()

# One Qt Test executable per listed tests/<folder>/tst_<name>.cpp, named <prefix>_tst_<name> and
# linked to lib; the targets in KESRA_X11_TESTS run on a private X server.
function(kesra_tests prefix lib)
    foreach(_t IN LISTS ARGN)
        get_filename_component(_n ${_t} NAME_WE)
        set(_target ${prefix}_${_n})
        add_executable(${_target} ${_t} ${CMAKE_CURRENT_SOURCE_DIR}/common/TestSupport.cpp)
        target_include_directories(${_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/common)
        target_link_libraries(${_target} PRIVATE ${lib} Qt6::Test)
        target_compile_definitions(${_target} PRIVATE
            KESRA_PROGRAM_DIR="${KESRA_PROGRAM_DIR}/"
            KESRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}/"
            KESRA_FFMPEG="${KESRA_FFMPEG}")
        add_dependencies(${_target} kesra_program)
        if(_target IN_LIST KESRA_X11_TESTS)
            # Needs a real X server: runs on a private Xvfb of its own.
            add_test(NAME ${_target} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/on-x11 $<TARGET_FILE:${_target}>)
            set_tests_properties(${_target} PROPERTIES LABELS x11)
        else()
            add_test(NAME ${_target} COMMAND ${_target})
        endif()
        set_tests_properties(${_target} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            TIMEOUT 600)
    endforeach()
endfunction()
