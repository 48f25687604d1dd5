// Built into mlst-exact only under the sanitizers. CBC 2.10's threaded search
// (--threads 2 and more) leaves part of its node tree behind when it ends: objects
// that its own libraries allocate and keep only among themselves. LeakSanitizer reads
// this list, so that these leaks, and only those of CBC's libraries, are not reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libCbc.so\n"
         "leak:libCoinUtils.so\n"
         "leak:libOsiClp.so\n"
         "leak:libClp.so\n";
}

// Nothing on standard error, not even the list of suppressions used.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
