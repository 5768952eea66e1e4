# shellcheck shell=bash
# Shell functions the test scripts share; sourced, not run:
#   check_name="package test"; . scripts/test-lib.sh
# The scripts run from the source folder ($here).

# Counted checks: one line each, prefixed with $check_name; check_summary prints the counts and
# fails when any check failed.
passes=0 failures=0
pass() {
    echo "${check_name:-test}: ok: $*"
    passes=$((passes + 1))
}
fail() {
    echo "${check_name:-test}: FAIL: $*" >&2
    failures=$((failures + 1))
}
check_summary() {
    echo "${check_name:-test}: $passes passed, $failures failed"
    [ "$failures" = 0 ]
}

# build_consumer_i386 ROOT BUILD_DIR [CMake arguments...]
# Configures and builds tests/consumer for 32-bit x86 in BUILD_DIR, with the libraries of the
# i386 root ROOT (scripts/sysroot-i386.sh); LDFLAGS and the like pass through the environment.
build_consumer_i386() {
    local root=$1 dir=$2
    shift 2
    cmake -S tests/consumer -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-i386.cmake" \
        -DSQLREL_I386_SYSROOT="$root" "$@" >/dev/null &&
        cmake --build "$dir" >/dev/null
}

# build_consumer_pc OUTPUT [compiler arguments...]
# Compiles tests/consumer into OUTPUT with the flags `pkg-config sqlrel` prints (pkg-config's
# search as the environment sets it: PKG_CONFIG_PATH, PKG_CONFIG_LIBDIR, PKG_CONFIG_SYSROOT_DIR).
build_consumer_pc() {
    local output=$1 flags
    shift
    flags=$(pkg-config --cflags --libs sqlrel) || return 1
    # shellcheck disable=SC2086  # the flags are separate words
    c++ -std=c++17 "$@" tests/consumer/main.cpp -o "$output" $flags
}

# check_installed_libraries PREFIX
# An install into a private prefix needs no LD_LIBRARY_PATH: every program and library installed
# there finds the project's libraries (libsqlrel.mysql, libbasert) inside PREFIX, and corvind and
# sqlrel-gen start and print their usage. Counted with pass and fail.
check_installed_libraries() {
    local prefix files=() file line resolved
    prefix=$(cd "$1" && pwd -P)
    mapfile -t files < <(find "$prefix/bin" "$prefix/lib" -type f \( -perm -u+x -o -name '*.so*' \) \
        -exec sh -c 'head -c 4 "$1" | grep -q "ELF"' sh {} \; -print | sort)
    [ "${#files[@]}" -gt 0 ] || fail "no program or library installed under $prefix"
    for file in "${files[@]}"; do
        local wrong=""
        while read -r line; do
            case "$line" in
                *"not found"*) wrong+="${wrong:+; }$line" ;;
                libsqlrel.mysql.* | libbasert.*)
                    resolved=$(realpath -m "$(awk '{ print $3 }' <<<"$line")")
                    [[ "$resolved" == "$prefix"/* ]] || wrong+="${wrong:+; }$line"
                    ;;
            esac
        done < <(env -u LD_LIBRARY_PATH ldd "$file" 2>&1)
        if [ -z "$wrong" ]; then
            pass "${file#"$prefix"/} finds its libraries without LD_LIBRARY_PATH"
        else
            fail "${file#"$prefix"/}: $wrong"
        fi
    done
    local status=0 err
    err=$(env -u LD_LIBRARY_PATH "$prefix/bin/corvind" --help 2>&1 >/dev/null) || status=$?
    if [ "$status" = 255 ] && [[ "$err" == "usage: corvind OPTIONS-FILE"* ]]; then
        pass "the installed corvind --help prints its usage"
    else
        fail "the installed corvind --help: status $status, ${err%%$'\n'*}"
    fi
    if env -u LD_LIBRARY_PATH "$prefix/bin/sqlrel-gen" --help | grep '^Usage: sqlrel-gen' >/dev/null; then
        pass "the installed sqlrel-gen --help prints its usage"
    else
        fail "the installed sqlrel-gen --help prints no usage"
    fi
}
