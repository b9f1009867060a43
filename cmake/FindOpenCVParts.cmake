# Debian's libopencv-core-dev and libopencv-imgcodecs-dev ship no CMake package file (only the
# meta package libopencv-dev does, and it pulls in every module), so the two modules the project
# uses are found by hand and wrapped in one imported target.
find_path(QORZELT_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(QORZELT_OPENCV_CORE_LIB opencv_core REQUIRED)
find_library(QORZELT_OPENCV_IMGCODECS_LIB opencv_imgcodecs REQUIRED)
if(NOT TARGET QorZELT::opencv)
  add_library(QorZELT::opencv INTERFACE IMPORTED)
  set_target_properties(QorZELT::opencv PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${QORZELT_OPENCV_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${QORZELT_OPENCV_IMGCODECS_LIB};${QORZELT_OPENCV_CORE_LIB}")
endif()
