# Script values built from the fuzzer's bytes, passed to every method of a test module through a
# real engine.
corvela_fuzzer(ScriptValues SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptValues.cpp LIBS platform_jsruntime)
