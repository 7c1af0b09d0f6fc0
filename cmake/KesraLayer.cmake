# One static library per layer: every .cpp of the folder (sub-folders included).
function(kesra_layer name)
    cmake_parse_arguments(L "" "" "LIBS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(_ex IN LISTS L_EXCLUDE)
        list(FILTER _srcs EXCLUDE REGEX "${_ex}")
    endforeach()
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()

# Each tests/<layer>/tst_*.cpp becomes one Qt Test executable linked to that layer.
function(kesra_tests layer lib)
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/tst_*.cpp)
    foreach(_t IN LISTS _tests)
        get_filename_component(_n ${_t} NAME_WE)
        set(_target ${layer}_${_n})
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
