# cmake --install: the program, the engine library with its header, the
# opening book (tools/CMakeLists.txt), and for the window its menu entry,
# icons, AppStream metadata and the MIME type of its PDN game files; the
# manual page. scripts/package.sh makes
# the Debian package from this tree.
include(GNUInstallDirs)

# Board programs load libcorvane_engine.so by that name; the file itself
# carries the version, with the major version in its SONAME.
set_target_properties(corvane_engine PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
install(TARGETS corvane_engine LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/library/corvane_engine.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The texts' dates: SOURCE_DATE_EPOCH when set (the package script sets the
# last commit's time), else today.
string(TIMESTAMP CORVANE_RELEASE_DATE "%Y-%m-%d" UTC)
set(package_dir ${PROJECT_SOURCE_DIR}/resources/package)
set(generated_dir ${PROJECT_BINARY_DIR}/package)

set(VERSION ${PROJECT_VERSION})
set(DATE ${CORVANE_RELEASE_DATE})
configure_file(${package_dir}/corvane.6 ${generated_dir}/corvane.6 @ONLY)
install(FILES ${generated_dir}/corvane.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

if(CORVANE_WINDOW)
  # Where the project publishes itself: the AppStream id is a reversed
  # domain name and the screenshot a web address. The defaults use the
  # reserved example domain; set both to the project's real home.
  set(CORVANE_APPSTREAM_ID "example.corvane.Checkers" CACHE STRING "AppStream component id (reversed domain name)")
  set(CORVANE_SCREENSHOT_URL "https://corvane.example/screenshots/board-window.png" CACHE STRING
      "Web address of resources/package/screenshot.png, for the AppStream metadata")
  set(SCREENSHOT_URL ${CORVANE_SCREENSHOT_URL})
  set(APPSTREAM_ID ${CORVANE_APPSTREAM_ID})
  # The screenshot's size from its PNG header (bytes 16-23, big-endian).
  file(READ ${package_dir}/screenshot.png png_header LIMIT 24 HEX)
  string(SUBSTRING "${png_header}" 32 8 width_hex)
  string(SUBSTRING "${png_header}" 40 8 height_hex)
  math(EXPR SCREENSHOT_WIDTH "0x${width_hex}")
  math(EXPR SCREENSHOT_HEIGHT "0x${height_hex}")
  configure_file(${package_dir}/corvane.metainfo.xml ${generated_dir}/${CORVANE_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${generated_dir}/${CORVANE_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  install(FILES ${PROJECT_SOURCE_DIR}/resources/corvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The PDN file type (glob *.pdn) that the menu entry's MimeType names; the
  # desktop's MIME database is rebuilt from share/mime/packages (Debian's
  # shared-mime-info trigger does it for the package; after a plain
  # install, run update-mime-database <prefix>/share/mime).
  install(FILES ${package_dir}/corvane-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME corvane.xml)
  set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${package_dir}/corvane.svg DESTINATION ${icons}/scalable/apps)
  # The bitmap icons are rendered from the drawing when rsvg-convert is
  # there (Debian's librsvg2-bin); otherwise the window's own 128 x 128
  # icon, drawn by resources/pictures/draw_pictures.py, stands in.
  find_program(CORVANE_RSVG_CONVERT rsvg-convert)
  if(CORVANE_RSVG_CONVERT)
    set(rendered)
    foreach(size 48 128)
      add_custom_command(
        OUTPUT ${generated_dir}/icons/${size}/corvane.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${generated_dir}/icons/${size}
        COMMAND ${CORVANE_RSVG_CONVERT} -w ${size} -h ${size} -o ${generated_dir}/icons/${size}/corvane.png
                ${package_dir}/corvane.svg
        DEPENDS ${package_dir}/corvane.svg
        COMMENT "Rendering the ${size} x ${size} icon"
        VERBATIM)
      list(APPEND rendered ${generated_dir}/icons/${size}/corvane.png)
      install(FILES ${generated_dir}/icons/${size}/corvane.png DESTINATION ${icons}/${size}x${size}/apps)
    endforeach()
    add_custom_target(corvane_icons ALL DEPENDS ${rendered})
  else()
    install(FILES ${PROJECT_SOURCE_DIR}/resources/pictures/corvane.png DESTINATION ${icons}/128x128/apps)
  endif()
endif()
