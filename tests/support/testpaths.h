// The checkout, build and corpus folders of a test run, for every test program (the build
// includes this header in each of them). The folders are not compiled in: a path in a test's
// compiled code would keep the compiler cache from serving another checkout of the same sources.
// A test program reads them from testpaths.txt, which the configuration writes beside it.
#pragma once

const char* PardeelTestSourceDir();
const char* PardeelTestBinaryDir();
const char* PardeelTestCorpusDir();

#define PARDEEL_SOURCE_DIR PardeelTestSourceDir()
#define PARDEEL_BINARY_DIR PardeelTestBinaryDir()
#define PARDEEL_CORPUS_DIR PardeelTestCorpusDir()
