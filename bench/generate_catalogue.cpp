// Writes a generated catalogue for the whole-process measures: generate_catalogue SHIPPED
// TARGET ROWS.
#include <cstdio>
#include <cstdlib>

#include "generated_catalogue.h"

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: generate_catalogue SHIPPED TARGET ROWS\n");
        return 2;
    }
    return kestrine::bench::GenerateCatalogue(argv[1], argv[2], std::atoi(argv[3])) ? 0 : 1;
}
