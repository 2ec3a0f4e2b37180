#!/usr/bin/env python3
"""Who ran on the program's cores while its UI thread was away from its event loop.

    who_ran.py SCHED START END UI_TID

SCHED is a phase's scheduler record from window_bench.py --perf (the "-<phase>.sched" file); START and END a span on
its clock (a long turn from the ".polls.turns" log). Prints the time each thread ran on those cores within the span,
and the UI thread's waits for a core there: from its wake-up, or from being preempted while runnable, to running.
"""
import collections
import re
import subprocess
import sys

EVENT = re.compile(r'\s*\[(\d+)\]\s+(\d+\.\d+):\s+sched:(sched_\w+):')
SWITCH = re.compile(r'prev_comm=(.*?) prev_pid=(\d+) .*?prev_state=(\S+) ==> next_comm=(.*?) next_pid=(\d+) '
                    r'next_prio=(\d+)')
WAKEUP = re.compile(r'\bpid=(\d+)')


def main():
    record, start, end, ui = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
    script = subprocess.run(['perf', 'script', '-i', record, '-F', 'cpu,time,event,trace'], capture_output=True,
                            text=True).stdout
    running, since = {}, {}  # per core: the thread on it and since when
    ran = collections.Counter()
    names = {}
    ready = None  # when the UI thread last became runnable without running
    waits = []

    def count(core, until):
        if core in running:
            first, last = max(since[core], start), min(until, end)
            if last > first:
                ran[running[core]] += last - first

    for line in script.splitlines():
        event = EVENT.match(line)
        if not event:
            continue
        core, at, kind = int(event.group(1)), float(event.group(2)), event.group(3)
        if at > end:
            break
        if kind == 'sched_wakeup':
            woken = WAKEUP.search(line)
            if woken and woken.group(1) == ui and ready is None and at >= start:
                ready = at
            continue
        switch = SWITCH.search(line)
        if kind != 'sched_switch' or not switch:
            continue
        prev_comm, prev_pid, prev_state, next_comm, next_pid, next_prio = switch.groups()
        names.setdefault(prev_pid, prev_comm)
        names[next_pid] = f'{next_comm} (priority {next_prio})'
        count(core, at)
        running[core], since[core] = next_pid, at
        if prev_pid == ui and prev_state.startswith('R') and at >= start:
            ready = at  # preempted: runnable, not running
        if next_pid == ui and ready is not None:
            waits.append((at - ready) * 1000)
            ready = None
    for core in running:
        count(core, end)
    for thread, seconds in ran.most_common(12):
        print(f'{seconds * 1000:7.1f} ms  {thread} {names.get(thread, "")}')
    waits.sort(reverse=True)
    print('the UI thread\'s waits for a core, ms:', [round(wait, 1) for wait in waits[:10]])


if __name__ == '__main__':
    main()
