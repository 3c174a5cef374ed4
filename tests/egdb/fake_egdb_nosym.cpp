// A broken stand-in for the outside driver: it has egdb_identify (which
// recognises every folder as a Kingsrow database) but no egdb_open.
extern "C" __attribute__((visibility("default"))) int egdb_identify(const char*, int* kind, int* maxPieces) {
    *kind = 4;
    *maxPieces = 8;
    return 0;
}
