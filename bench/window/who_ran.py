#!/usr/bin/env python3
"""Who ran on the program's cores while its UI thread was away from its event loop.

    who_ran.py SCHED START END UI_TID

SCHED is a phase's scheduler record from window_bench.py --perf (the "-<phase>.sched" file); START and END a span on
its clock (a long turn from the ".polls.turns" log). Prints the time each thread ran on those cores within the span,
and the UI thread's waits from being woken to running (a wait there is a core given to another thread).
"""
import collections
import re
import subprocess
import sys

f,a,b,ui=sys.argv[1],float(sys.argv[2]),float(sys.argv[3]),sys.argv[4]
out=subprocess.run(['perf','script','-i',f,'-F','cpu,time,event,trace'],capture_output=True,text=True).stdout
cur={};since={};ran=collections.Counter();names={}
woke=None;lat=[]
for line in out.splitlines():
    m=re.match(r'\s*\[(\d+)\]\s+(\d+\.\d+):\s+(\S+)',line)
    if not m: continue
    cpu,t,ev=int(m.group(1)),float(m.group(2)),m.group(3)
    if 'wakeup' in ev:
        pid=re.search(r'pid=(\d+)',line).group(1)
        if pid==ui and a<=t<=b: woke=t
        continue
    pp=re.search(r'prev_pid=(\d+)',line).group(1); np_=re.search(r'next_pid=(\d+)',line).group(1)
    pc=re.search(r'prev_comm=(.*?) prev_pid',line).group(1); nc=re.search(r'next_comm=(.*?) next_pid',line).group(1)
    npr=re.search(r'next_prio=(\d+)',line).group(1)
    names[np_]=nc+'/'+npr; names.setdefault(pp,pc)
    if cpu in cur and a<=t:
        s=max(since[cpu],a); e=min(t,b)
        if e>s: ran[cur[cpu]]+=e-s
    cur[cpu]=np_; since[cpu]=t
    if np_==ui and woke is not None:
        lat.append((t-woke)*1000); woke=None
for p,v in ran.most_common(12): print(f'{v*1000:7.1f} ms  {p} {names.get(p)}')
print('UI wake->run latencies ms:', sorted([round(x,1) for x in lat],reverse=True)[:10])
