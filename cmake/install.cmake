# What `cmake --install BUILD --prefix PREFIX` puts in place: the programs in PREFIX/bin, the
# bundled charts (NTSC and PAL), palette, sample picture and photograph (with their sources) in
# PREFIX/share/gtia9, the coder's kit's assembler sources in PREFIX/share/gtia9/asm. Included from the top CMakeLists.txt after every add_subdirectory, so that
# every program target exists here; gtia9 is installed where it is built.
include(GNUInstallDirs)

set(GTIA_INSTALLED_PROGRAMS talvenor morrit makechart)
if(TARGET gtia9)
  list(APPEND GTIA_INSTALLED_PROGRAMS gtia9)
endif()
install(TARGETS ${GTIA_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
          ${GTIA_DATA}/colors3.bmp
          ${GTIA_DATA}/colors3-pal.bmp
          ${GTIA_DATA}/jakub.act
          ${GTIA_DATA}/astronaut_80x192.bmp
          ${GTIA_DATA}/coffee.png
          ${GTIA_DATA}/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gtia9)

# The coder's kit's assembler sources (kit/CMakeLists.txt): the viewer's line kernel and the
# programs around it, which every folder of gtia9 convert --asm holds too.
install(FILES ${GTIA_KIT_SOURCE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/gtia9/asm)

# gtia9's manual page and bash completion, which the build writes (gtia9/CMakeLists.txt), where
# man and bash-completion look for them: with the prefix ~/.local, man finds the page once
# ~/.local/bin is on PATH, and bash-completion loads the completion by itself.
if(TARGET gtia9_manual)
  install(FILES ${GTIA9_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${GTIA9_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# The last step of the install: a note when the programs' folder is not on the PATH of whoever
# installs, with the line that puts it there. A staged install (DESTDIR, for a package) is left
# alone. The folder is known only at install time (cmake --install --prefix).
install(CODE "set(gtia_bindir \"${CMAKE_INSTALL_BINDIR}\")")
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    set(bin "${gtia_bindir}")
    if(NOT IS_ABSOLUTE "${bin}")
      set(bin "${CMAKE_INSTALL_PREFIX}/${bin}")
    endif()
    file(REAL_PATH "${bin}" bin)
    set(found FALSE)
    string(REPLACE ":" ";" path_folders "$ENV{PATH}")
    foreach(folder IN LISTS path_folders)
      if(IS_ABSOLUTE "${folder}")
        file(REAL_PATH "${folder}" folder)
        if(folder STREQUAL bin)
          set(found TRUE)
        endif()
      endif()
    endforeach()
    if(NOT found)
      set(shown "${bin}")
      set(exported "${bin}")
      if(IS_ABSOLUTE "$ENV{HOME}")
        file(REAL_PATH "$ENV{HOME}" home)
        string(FIND "${bin}" "${home}/" at)
        if(at EQUAL 0 AND NOT home STREQUAL "/")
          string(LENGTH "${home}" length)
          string(SUBSTRING "${bin}" ${length} -1 under_home)
          set(shown "~${under_home}")
          set(exported "$HOME${under_home}")
        endif()
      endif()
      message(NOTICE "\ngtia9: ${shown} is not on your PATH, so the shell will not find gtia9 and the other programs\n"
                     "there (nor man their page). Add this line to your shell's start-up file (~/.bashrc for bash,\n"
                     "~/.zshrc for zsh, ~/.profile for a login shell) and open a new shell:\n"
                     "    export PATH=\"${exported}:$PATH\"\n")
    endif()
  endif()
]])

# Installs into a scratch prefix, moves the tree elsewhere and runs the programs from there, away
# from the source and build folders.
if(GTIA_TESTS)
  add_test(NAME Install.ProgramsRunFromTheInstalledTreeAlone
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh
                   ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} $<TARGET_EXISTS:gtia9>)
  # 77: gtia9 is not built, and the other programs are checked without it.
  set_tests_properties(Install.ProgramsRunFromTheInstalledTreeAlone PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()
