# reports_bench: the tax-year report, the kept lots and the undo of a delete
# on the large account against their limits. Built with the project, never
# run by the tests:
#   cmake --build build --target reports_bench && ./build/bench/reports_bench
add_executable(reports_bench ${CMAKE_CURRENT_LIST_DIR}/reports_bench.cpp)
target_link_libraries(reports_bench PRIVATE vestora_large_account)
