# The Debian package, made by `cpack -G DEB` in a release build
# (scripts/package.sh). It holds what `cmake --install` puts under /usr.

set(ORVIKA_PACKAGE_MAINTAINER "Orvika developers <orvika@example.org>" CACHE STRING
  "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvika)
set(CPACK_PACKAGE_VENDOR Tollan)
set(CPACK_PACKAGE_CONTACT "${ORVIKA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "web camera viewer that stamps the time and records AVI")
set(CPACK_PACKAGE_DESCRIPTION "Orvika shows a web camera's picture in its window and stamps each shown
frame with the time of day and a frame counter. It switches the picture
between colour and grey, and records the stamped frames of a session into an
uncompressed AVI file, Test.avi, in the folder it was started from.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVIKA_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the program links come from dpkg-shlibdeps; these are what it
# loads or looks up at run time: GStreamer's elements (videoconvert, videoscale
# and the test camera in -base; v4l2src in -good) and a font with the window's
# Traditional Chinese captions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-wqy-microhei | fonts-noto-cjk")
# Cameras reached through PipeWire (a desktop's portal) or libcamera; V4L2
# cameras work without them. Qt's Wayland plugin lets the window open on a
# Wayland desktop itself rather than through Xwayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-pipewire, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gstreamer1.0-libcamera")

# The package's documentation as Debian places it: the machine-readable
# copyright file, whose licence text is LICENSE's own, and the package's
# changelog, both for the version in project().
set(ORVIKA_DEBIAN_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c)\" line")
endif()
set(ORVIKA_COPYRIGHT "${CMAKE_MATCH_1}")
# The text from "Permission" on, as a copyright file's field continues: each
# line indented by one space, an empty line written " .".
string(FIND "${license}" "Permission" start)
string(SUBSTRING "${license}" ${start} -1 license)
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license " ${license}")
set(ORVIKA_LICENSE_TEXT "${license}")

execute_process(COMMAND date -u -R -d "${ORVIKA_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE ORVIKA_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_status)
if(NOT date_status EQUAL 0)
  message(FATAL_ERROR "date could not read the release date ${ORVIKA_RELEASE_DATE}")
endif()

set(doc_dir ${CMAKE_BINARY_DIR}/doc)
configure_file(${CMAKE_SOURCE_DIR}/data/copyright.in ${doc_dir}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/changelog.Debian.in ${doc_dir}/changelog.Debian @ONLY)
# -n: no name or time stamp in the header, so the same tree gives the same bytes.
add_custom_command(OUTPUT ${doc_dir}/changelog.Debian.gz
  COMMAND gzip -9nkf ${doc_dir}/changelog.Debian
  DEPENDS ${doc_dir}/changelog.Debian
  COMMENT "Compressing the package's changelog"
  VERBATIM)
add_custom_target(orvika_package_docs ALL DEPENDS ${doc_dir}/changelog.Debian.gz)
install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A stripped install (the package's) also drops the compiler's version notes
# (.comment), as Debian's own packaging tools strip: CPack runs plain `strip`,
# which keeps them.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/orvika\" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"objcopy could not remove .comment from orvika\")
    endif()
  endif()")

# lintian's overrides, each with its reason (data/lintian/orvika).
install(FILES ${CMAKE_SOURCE_DIR}/data/lintian/orvika DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

include(CPack)
