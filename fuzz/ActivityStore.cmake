# The device's activity store from disk: read, listed and ended as the app's type.
corvela_fuzzer(ActivityStore SOURCES ActivityStore.cpp LIBS platform_activitykit corvela_shared)
