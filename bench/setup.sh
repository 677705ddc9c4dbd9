# Sourced by the benchmark scripts, from the repository root: builds the release binary
# into $bin and unpacks the Boxoban corpus once under $work.
#   archive  the corpus archive
#   work     where it is unpacked
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPLENVIK_TESTS=OFF > /dev/null
cmake --build build-bench -j2 --target plenvik > /dev/null
bin=$(realpath build-bench/plenvik)
if [ ! -d "$work/boxoban" ]; then
  mkdir -p "$work"
  tar -xJf "$archive" -C "$work"
fi
