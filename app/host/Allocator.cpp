// The process's allocator settings, read by jemalloc when it starts (before main).
//
// Most of the app's memory is small records made on one thread and let go on another (a region
// table built from the script's list on the JavaScript thread, grown on the module queue and
// the main thread; events the other way). One arena for all threads lets memory freed by one
// stage serve the next instead of every thread touching pages of its own, and transparent huge
// pages make a table of thousands of regions a few page faults instead of thousands: on a
// virtual machine a fault costs microseconds.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "narenas:1,thp:always";
}
