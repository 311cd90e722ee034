# A user-defaults file from disk: read, restored as the region table, written back.
corvela_fuzzer(UserDefaultsRestore SOURCES UserDefaultsRestore.cpp LIBS app_geofence)
