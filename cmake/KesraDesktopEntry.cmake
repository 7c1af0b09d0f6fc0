# Helpers for the desktop entry, used when configuring and again by `cmake --install`, where
# CMAKE_INSTALL_PREFIX is the prefix given then (DESTDIR not included).

# A folder below the prefix (or an absolute one as it is).
function(kesra_install_path out dir)
    if(IS_ABSOLUTE "${dir}")
        set(${out} "${dir}" PARENT_SCOPE)
    else()
        set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
    endif()
endfunction()

# One argument of an Exec line: quoted when it holds a reserved character, "%" doubled, then
# the backslashes doubled once more for the value's own escaping.
function(kesra_exec_argument out text)
    if(text MATCHES "[\n\r]")
        message(FATAL_ERROR "A line break in the install path cannot go into an Exec line: ${text}")
    endif()
    if(text MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
        string(REPLACE "\\" "\\\\" text "${text}")
        string(REPLACE "\"" "\\\"" text "${text}")
        string(REPLACE "`" "\\`" text "${text}")
        string(REPLACE "$" "\\$" text "${text}")
        set(text "\"${text}\"")
    endif()
    string(REPLACE "%" "%%" text "${text}")
    string(REPLACE "\\" "\\\\" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Writes the entry from its template, @KESRA_EXEC@ being the installed command.
function(kesra_write_desktop_entry template out bindir)
    kesra_install_path(_bin "${bindir}")
    kesra_exec_argument(KESRA_EXEC "${_bin}/KesraSoft")
    configure_file("${template}" "${out}" @ONLY)
endfunction()
