# planning_bench: the grid, goal seek and vesting calendar on the large
# account against their limits. Built with the project, never run by the tests:
#   cmake --build build --target planning_bench && ./build/bench/planning_bench
add_executable(planning_bench ${CMAKE_CURRENT_LIST_DIR}/planning_bench.cpp)
target_link_libraries(planning_bench PRIVATE vestora_large_account)
