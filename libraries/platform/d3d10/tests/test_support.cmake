# The graphics stand-in's test support, for the tests, benchmarks, fuzzers and tools of
# every floor: the software device (d3d10_software_device.h), the read-back of textures
# and their pictures (d3d10_read_back.h; half floats through the image codec) and the device tests' fixture and helpers (d3d10_test_util.h, header
# only). Defined with or without the tests: tools make the device and read back too.
add_library(platform_d3d10_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/d3d10_software_device.cpp ${CMAKE_CURRENT_LIST_DIR}/d3d10_read_back.cpp)
target_include_directories(platform_d3d10_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_d3d10_test_support PUBLIC platform_d3d10_core PRIVATE d3dx10_image_codec)
