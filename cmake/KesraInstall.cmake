# What `cmake --install` lays out under the prefix (DESTDIR honoured):
#   lib/kesra-dod-adov-adedorova/   the program folder, as build/program/ holds it
#   bin/KesraSoft                   a relative link to the program in that folder
# Programs and the library are installed stripped: the build tree keeps the debugging symbols.
#   share/applications/kesra-dod-adov-adedorova.desktop
#   share/icons/hicolor/<size>/apps/kesra-dod-adov-adedorova.{png,svg}
# The program finds its folder from its own resolved path, so the prefix may be moved.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/KesraDesktopEntry.cmake)

set(KESRA_APP_ID kesra-dod-adov-adedorova)
# Private program folders live in lib/, not in the multiarch library folder.
set(KESRA_INSTALL_PROGRAM_DIR "lib/${KESRA_APP_ID}" CACHE STRING
    "The program folder, relative to the install prefix")

# bin/KesraSoft: a relative link, made here and installed as a link.
function(kesra_install_launcher)
    kesra_install_path(_bin "${CMAKE_INSTALL_BINDIR}")
    kesra_install_path(_prog "${KESRA_INSTALL_PROGRAM_DIR}")
    file(RELATIVE_PATH _target "${_bin}" "${_prog}/KesraSoft")
    set(_link "${CMAKE_BINARY_DIR}/install/KesraSoft")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/install")
    file(CREATE_LINK "${_target}" "${_link}" SYMBOLIC)
    install(PROGRAMS "${_link}" DESTINATION "${CMAKE_INSTALL_BINDIR}")
endfunction()

# The desktop entry names the command by its absolute path, known only when installing (the
# prefix may be given then): it is written at install time.
function(kesra_install_desktop_entry template)
    set(_out "${CMAKE_BINARY_DIR}/install/${KESRA_APP_ID}.desktop")
    install(CODE "
        include(\"${CMAKE_SOURCE_DIR}/cmake/KesraDesktopEntry.cmake\")
        kesra_write_desktop_entry(\"${template}\" \"${_out}\" \"${CMAKE_INSTALL_BINDIR}\")
        kesra_install_path(_apps \"${CMAKE_INSTALL_DATADIR}/applications\")
        file(INSTALL DESTINATION \"\${_apps}\" TYPE FILE FILES \"${_out}\")")
endfunction()

# The icon in the hicolor theme: the drawing, and the PNGs the build renders from it (the
# window icon's sizes in ui/images/Images.cpp).
function(kesra_install_icons svg png_folder)
    install(FILES "${svg}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
            RENAME "${KESRA_APP_ID}.svg")
    foreach(_side 16 22 24 32 48 64 128 256)
        install(FILES "${png_folder}/app-${_side}x${_side}.png"
                DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_side}x${_side}/apps"
                RENAME "${KESRA_APP_ID}.png")
    endforeach()
endfunction()

# The installed programs and library lose their debugging symbols (as `cmake --install --strip`
# would); call before their install(TARGETS).
function(kesra_install_stripped)
    install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
endfunction()

# A link in the installed program folder to an outside program, made at install time: relative
# where both lie under one top-level folder (/usr/lib/... to /usr/bin/...), absolute across
# top-level folders, as links between packages' files are made.
function(kesra_install_outside_link name target)
    install(CODE "
        include(\"${CMAKE_SOURCE_DIR}/cmake/KesraDesktopEntry.cmake\")
        kesra_install_path(_dir \"${KESRA_INSTALL_PROGRAM_DIR}\")
        set(_target \"${target}\")
        string(REGEX MATCH \"^/[^/]*\" _top_dir \"\${_dir}\")
        string(REGEX MATCH \"^/[^/]*\" _top_target \"\${_target}\")
        if(_top_dir STREQUAL _top_target)
            file(RELATIVE_PATH _target \"\${_dir}\" \"\${_target}\")
        endif()
        set(_link \"\$ENV{DESTDIR}\${_dir}/${name}\")
        message(STATUS \"Installing: \${_link} -> \${_target}\")
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${_dir}\")
        file(REMOVE \"\${_link}\")
        file(CREATE_LINK \"\${_target}\" \"\${_link}\" SYMBOLIC)")
endfunction()
