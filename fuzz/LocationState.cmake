# The location service's state file from disk: read, written back, read again.
corvela_fuzzer(LocationState SOURCES LocationState.cpp LIBS platform_corelocation)
