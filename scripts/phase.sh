# Sourced by run.sh and test.sh: each step of a long run says when it starts and how long
# it took, so a silent stretch is never a mystery.

# took <seconds>: "42 s" or "3 min 5 s".
took() {
    if [ "$1" -ge 60 ]; then echo "$(($1 / 60)) min $(($1 % 60)) s"; else echo "$1 s"; fi
}

phase_times=()

# phase <name> <command...>: runs one step between a start line and an end line with its
# duration; returns the step's status. Bash ignores "set -e" inside the command (it runs
# left of "||"), so it must be a script, a program or a function that returns its own status.
phase() {
    local name="$1" start=$SECONDS status=0
    shift
    echo "==> $name"
    "$@" || status=$?
    local spent
    spent=$(took $((SECONDS - start)))
    if [ $status -eq 0 ]; then
        echo "<== $name: done in $spent"
        phase_times+=("$name: $spent")
    else
        echo "<== $name: FAILED (status $status) after $spent"
        phase_times+=("$name: $spent, FAILED")
    fi
    return $status
}
