# The source tree's #includes: no circle between its modules (the top-level folders) or files.
add_executable(tree_tests tree/include_graph.cpp tree/include_graph_test.cpp)
target_include_directories(tree_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(tree_tests PRIVATE GTest::gtest_main)
target_compile_definitions(tree_tests PRIVATE SOURCE_DIR="${PROJECT_SOURCE_DIR}")
pcspk_host_target(tree_tests)
pcspk_discover_tests(tree_tests tree)
