# What `cmake --install BUILD --prefix PREFIX` puts in place: the programs in PREFIX/bin, the
# bundled charts (NTSC and PAL), palette, sample picture and photograph (with their sources) in
# PREFIX/share/gtia9. Included from the top CMakeLists.txt after every add_subdirectory, so that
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

# Installs into a scratch prefix, moves the tree elsewhere and runs the programs from there, away
# from the source and build folders.
if(GTIA_TESTS)
  add_test(NAME Install.ProgramsRunFromTheInstalledTreeAlone
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh
                   ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} $<TARGET_EXISTS:gtia9>)
  # 77: gtia9 is not built, and the other programs are checked without it.
  set_tests_properties(Install.ProgramsRunFromTheInstalledTreeAlone PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()
