#!/usr/bin/env bash
# scripts/test.sh goes on after a failure: with CMake and CTest standing in
# and failing in chosen steps, every build is still tried, and every
# failure is listed at the end with status 1.
source "$(dirname "$0")/copy_lib.bash"
source_dir=${TRAX_SOURCE_DIR:?}

mkdir bin
# Each call is logged; a call whose words hold $FAIL_ON fails.
for tool in cmake ctest; do
  cat >"bin/$tool" <<STUB
#!/usr/bin/env bash
echo "$tool \$*" >>"$scratch/calls.txt"
for pattern in \$FAIL_ON; do
  [[ "$tool \$*" == *\$pattern* ]] && exit 2
done
exit 0
STUB
  chmod +x "bin/$tool"
done

set +e
FAIL_ON="--build*build-release --test-dir*build-clang" PATH="$scratch/bin:$PATH" \
  bash "$source_dir/scripts/test.sh" >out.txt 2>&1
status=$?
set -e
expect_status "two failing steps" 1
tail -n 3 out.txt >summary.txt
[[ $(cat summary.txt) == "=== 2 step(s) failed (after "*$'):\n    build-release: build\n    build-clang: tests' ]] ||
  fail "the summary: $(cat summary.txt)"
# The builds after the failures ran; a build that did not compile ran no tests.
grep -q -- '--build build-asan' calls.txt || fail "the sanitizer build was skipped: $(cat calls.txt)"
grep -q -- '--test-dir build-asan' calls.txt || fail "the sanitizer tests were skipped"
grep -q -- '--test-dir build-release' calls.txt && fail "tests ran for a build that failed"

set +e
FAIL_ON="" PATH="$scratch/bin:$PATH" bash "$source_dir/scripts/test.sh" >out.txt 2>&1
status=$?
set -e
expect_status "nothing failing" 0
grep -q '^=== every build and test passed (' out.txt || fail "no success line: $(tail -n 2 out.txt)"

finish
