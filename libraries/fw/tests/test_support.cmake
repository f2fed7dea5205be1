# The framework's test support, for its own tests and the production's: the framework's
# source folder, temporary folders, the framework object on the shared software device with a
# temporary project tree, pictures read back from textures, image files and an in-memory
# sync device (resources/resources_support.h); the framework reset, counting scene and swap
# chain and the frame clocks (core/core_support.h); the start dialog answered from another
# thread (core/core_dialog_support.h). The software device and the read-back below it:
# platform_d3d10_test_support.
add_library(fw_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/resources/resources_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/core_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core/core_dialog_support.cpp)
target_include_directories(fw_test_support PUBLIC
    ${CMAKE_CURRENT_LIST_DIR}/resources ${CMAKE_CURRENT_LIST_DIR}/core)
get_filename_component(fw_test_support_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
target_compile_definitions(fw_test_support PRIVATE FW_SOURCE_ROOT="${fw_test_support_root}")
target_link_libraries(fw_test_support PUBLIC
    fw platform_d3d10_test_support platform_win32 GTest::gtest Boost::filesystem)
