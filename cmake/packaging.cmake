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
# loads or looks up at run time: GStreamer's elements (videoconvert, videoscale,
# appsink and the test camera in -base; v4l2src and the MJPEG decoder jpegdec
# in -good) and a font with the window's Traditional Chinese captions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-wqy-microhei | fonts-noto-cjk")
# Cameras reached through PipeWire (a desktop's portal) or libcamera; V4L2
# cameras work without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-pipewire")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gstreamer1.0-libcamera")

include(CPack)
