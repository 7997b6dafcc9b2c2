# vestora_windows_bench_graph: the graph and summary windows on the large
# account against one 60 Hz frame; needs the desktop program's library.
if(TARGET vestora_app)
  add_executable(vestora_windows_bench_graph ${CMAKE_CURRENT_LIST_DIR}/windows_bench_graph.cpp)
  target_link_libraries(vestora_windows_bench_graph PRIVATE vestora_app vestora_large_account)
endif()
