# What each Debian package carries beside its programs: its copyright file, its changelog and the
# programs' manual pages (both compressed, as Debian keeps them), and for the game a desktop entry
# and its icon. wickspin_package_docs(COMPONENT PACKAGE MAN_PAGE SECTION).
find_program(GZIP gzip REQUIRED)
function(wickspin_package_docs component package man_page section)
  set(out ${PROJECT_BINARY_DIR}/packaging/${package})
  file(MAKE_DIRECTORY ${out})
  get_filename_component(man_name ${man_page} NAME)
  # The package name on the changelog's first line; -n: no time stamp, so a build is repeatable.
  add_custom_command(OUTPUT ${out}/changelog.gz ${out}/${man_name}.gz
    COMMAND sed "1s/^wickspin /${package} /" ${PROJECT_SOURCE_DIR}/packaging/doc/changelog | ${GZIP} -9n > ${out}/changelog.gz
    COMMAND ${GZIP} -9n < ${man_page} > ${out}/${man_name}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/doc/changelog ${man_page}
    COMMENT "Compressing the changelog and manual page of ${package}")
  add_custom_target(${package}_docs ALL DEPENDS ${out}/changelog.gz ${out}/${man_name}.gz)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/doc/copyright ${out}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  install(FILES ${out}/${man_name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()
