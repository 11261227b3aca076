#!/usr/bin/env python3
"""Writes the lab's SET parameter catalogue (lab/server/SetCatalogue.cpp) and the console's SET
help texts (nw/resources/SetHelp.txt) from the one table below, so that names, types and limits
agree. Run from the repository's top folder after changing the table; commit both outputs.

Table lines:
  @Category|since                    a category; since: the oldest major version that has it
  Name|type|default|low|high|flags|versions|action
                                     a parameter of the category above
   help line                         (leading blank) a help line of the parameter above
types: num onoff ticks blocks time string trigger. default: on 5.x servers; "a/b" gives b to
older ones. Ticks are written as interval texts ("4 Min 56.6 Sec"), time in seconds, blocks in
blocks; strings: high is the longest text. flags: A also settable in STARTUP.NCF, S only there,
H and h hidden (the two hiding bits). versions: "3" from 3.x on, "4-4" only on 4.x.
A string's help lines "VALUE = ..." are the only values the server accepts for it.
"""
import math
import re
import sys

TABLE = r"""
@Communications|3
Maximum Packet Receive Buffers|num|500|50|20000|A|3
 The most packet receive buffers the server may take from memory. Raise it when the monitor
 shows the buffers in use pressing against this number while stations wait.
Minimum Packet Receive Buffers|num|50|10|2000|S|3
 How many packet receive buffers the server sets aside as it starts, before any traffic arrives.
Maximum Physical Receive Packet Size|num|4224/4202|618|24682|S|3
 The largest packet, headers included, that the network boards accept. Every board and the
 network between the server and its stations must carry packets of this size.
New Packet Receive Buffer Wait Time|ticks|0.1 Sec|0.1 Sec|20 Sec|A|3
 How long traffic must keep asking for a buffer before the server adds another packet
 receive buffer; a longer wait lets short bursts pass without growing the pool.
Delay Between Watchdog Packets|ticks|59.1 Sec|1 Sec|10 Min 26.2 Sec|A|3
 The pause between two further checks of a silent station after the first one was not answered.
Delay Before First Watchdog Packet|ticks|4 Min 56.6 Sec|15.7 Sec|20 Min 52.3 Sec|A|3
 How long a connection may stay silent before the server first asks whether its station is
 still there.
Number Of Watchdog Packets|num|10|5|100|A|3
 Unanswered checks after which the server clears the connection of a silent station.
Console Display Watchdog Logouts|onoff|OFF|||A|3
 Writes a line on the console whenever the watchdog clears a connection.
Enable IPX Checksums|num|1|0|2||4
 Whether IPX packets carry checksums:
 0 = never use checksums;
 1 = use them with stations that ask for them;
 2 = insist on checksums from every station.
Reply To Get Nearest Server|onoff|ON|||A|3
 Lets this server answer stations that look for any server while they start. Turn it off
 when other servers should answer them instead.
IPX NetBIOS Replication Option|num|2|0|3||4
 What the router does with NetBIOS broadcasts that reach it:
 0 = drop them;
 1 = pass them on the old way, which may deliver some twice;
 2 = pass them on along the routes the router knows;
 3 = as 2, but keep them off WAN links.
IPX Router Broadcast Delay|num|0|0|2||4
 How the router spaces the broadcasts it sends:
 0 = no pause between them;
 1 = a short pause;
 2 = a pause twice as long, for slow links.
IPX RIP Update Interval|ticks|1 Min 0.1 Sec|10 Sec|10 Min|A|4
 How often the router tells the other routers which networks it reaches.
Enable Packet Burst Statistics Screen|onoff|OFF|||H|4
 Opens a console screen with figures on burst mode transfers; for tracing problems only.
Load Balance Local LAN|onoff|OFF|||A|4
 Spreads traffic to a network over every board bound to it instead of the first one alone.
Maximum Interrupt Events|num|10|1|1000000||4
 How many interrupt events the server handles before it gives waiting threads a turn.
Maximum Pending TCP Connection Requests|num|128|0|4096||4
 Connection requests a TCP listener may hold before it turns new ones away.
TCP Defend Land Attacks|onoff|ON|||A|5
 Drops packets whose sender and receiver are both this server, a trick used to hang a host.
TCP Defend SYN Attacks|onoff|OFF|||A|5
 Limits half-open connections so that a flood of connection requests cannot fill the tables.
TCP Maximum Retransmissions|num|12|1|64||5
 How often TCP sends a segment again before it gives the connection up.
TCP Minimum Retransmission Timeout|num|3|1|20||5
 The shortest wait, in clock ticks, before TCP sends an unanswered segment again.
IP Wan Client Validation|onoff|OFF|||A|5
 Checks that clients reaching the server over WAN links are known to it.
Discard Oversized Ping Packets|onoff|ON|||A|5
 Ignores echo requests larger than the size below, which are mostly meant to harm.
Large Ping Packet Size|num|10000|0|65535||5
 The size, in bytes, above which an echo request counts as oversized.
Discard Oversized UDP Packets|onoff|ON|||A|5
 Ignores UDP datagrams larger than the network can have meant.
Allow IP Address Duplicates|onoff|OFF|||A|5
 Lets the server keep running an address that another host answers to as well.

@Directory Caching|3
Dirty Directory Cache Delay Time|ticks|0.6 Sec|0 Sec|10 Sec|A|3
 How long a changed directory entry stays in memory before it is written to disk. A longer
 delay saves writes but puts more recent changes at risk if the server fails.
Maximum Concurrent Directory Cache Writes|num|10|5|50|A|3
 How many directory writes the server hands to the disks at one time.
Directory Cache Allocation Wait Time|ticks|2.2 Sec|0.6 Sec|2 Min|A|3
 How long the server waits after adding a directory cache buffer before it adds another.
Directory Cache Buffer NonReferenced Delay|ticks|5.6 Sec|1 Sec|5 Min|A|3
 How long an unused directory entry stays cached before its buffer may hold another one.
Maximum Directory Cache Buffers|num|500|20|200000|A|3
 The most buffers directory caching may take; the rest of memory stays with file caching.
Minimum Directory Cache Buffers|num|20|10|8000|A|3
 Buffers kept for directory caching at all times, so that searches stay fast under load.
Maximum Number Of Internal Directory Handles|num|100|40|1000||4
 Directory handles the server's own modules may hold at one time.
Maximum Number Of Directory Handles|num|20|20|1000||4
 Directory handles one connection may hold open at one time.

@Directory Services|4
Bindery Context|string||0|255|A|4
 The containers whose users and groups bindery clients see as this server's bindery, given
 as full names and separated by semicolons, up to 255 characters.
NDS Trace To Screen|onoff|OFF|||A|4
 Shows the directory's trace messages on a console screen of their own.
NDS Trace To File|onoff|OFF|||A|4
 Writes the directory's trace messages to the trace file.
NDS Trace Filename|string|SYS:SYSTEM\DSTRACE.DBG|0|254||4
 The file that takes the directory's trace messages, up to 254 characters.
NDS Trace File Length To Zero|trigger|||||4|The directory's trace file is now empty
 Empties the trace file; the parameter reads OFF again once that is done.
NDS Client NCP Retries|num|3|1|20||4
 How often the directory sends a request to another server again before it reports a failure.
NDS External Reference Life Span|num|192|1|384||4
 Hours an unused external reference is kept before the directory removes it.
NDS Inactivity Synchronization Interval|time|1800|120|86400||4
 How long the replicas may go without changes before the server synchronizes them anyway, in
 seconds.
NDS Synchronization Restrictions|string|OFF|0|49||4
 OFF lets this server synchronize with servers of any directory version; ON followed by
 version numbers separated by commas limits it to those versions.
NDS Janitor Interval|num|60|1|10080||4
 Minutes between two runs of the directory's janitor, which tidies the database.
NDS Backlink Interval|num|780|2|10080||4
 Minutes between two checks of the links between external references and their objects.
NDS Distributed Reference Link Interval|num|780|2|10080||5
 Minutes between two checks of the links this server keeps to objects held elsewhere.
NDS Schema Synchronization Interval|num|240|2|1440||5
 Minutes between two comparisons of this server's schema with the rest of the tree.
Check Equivalent To Me|onoff|OFF|||A|5
 Also honors rights given through the Equivalent To Me attribute, at some cost in speed.
NDS Local Replica Preferred|onoff|ON|||A|5
 Reads from the replica on this server before it asks any other server.
NDS Object Cache Size|num|512|64|65536||5
 Directory entries the server keeps in memory.
NDS Bindery Emulation Warnings|onoff|ON|||A|4
 Writes a console line when a bindery request names an object outside the bindery context.
Maximum NDS Outbound Connections|num|8|1|64||5
 How many servers the directory may talk to at one time while it synchronizes.
NDS Replica Sync On Server Up|onoff|ON|||A|4
 Synchronizes the replicas as soon as another server holding one comes back up.

@Disk|3
Enable Disk Read After Write Verify|onoff|ON|||A|3-4
 Reads every block back after writing it, to catch a failing disk at once. Turn it off only
 for disks that check their own writes.
Concurrent Remirror Requests|num|4|2|32|A|3
 Remirror requests each disk may carry out at one time.
Mirrored Devices Are Out Of Sync Message Frequency|num|30|5|9999||4
 Minutes between two console reminders that mirrored disks do not agree.
Remirror Block Size|num|1|1|8||4
 The size of the pieces a remirror copies, in units of 4 KB; larger pieces finish sooner but
 slow other work more.
Ignore Disk Geometry|onoff|OFF|||S|4
 Lets the server make partitions without regard to what the disk reports of its layout.
Enable Hardware Write Back|onoff|OFF|||A|4
 Lets disk controllers report writes as done while they still hold them in their own cache.
Sequential Elevator Depth|num|8|0|4294967295||4
 How many requests for neighbouring blocks the disk driver may serve in a row before it
 turns to other requests.
Multi-path Support|onoff|ON|||A|5
 Uses a second path to a disk when the first one fails.
Disk Request Time Limit|ticks|30 Sec|5 Sec|5 Min||5
 How long a disk request may take before the driver reports the disk as not responding.
Enable IO Handicap Attribute|onoff|OFF|||A|5
 Lets modules mark their disk requests as less urgent than those of the stations.
Enable Disk Surface Verification|onoff|OFF|||A|4
 Checks idle disks block by block in the background and moves data off weak blocks.

@Error Handling|4
Server Log File State|num|1|0|2||4
 What the server does when its error log reaches the overflow size:
 0 = keep writing to it;
 1 = delete it and start a new one;
 2 = keep it under another name and start a new one.
Server Log File Overflow Size|num|4194304|65536|4294967295||4
 The size, in bytes, at which the server's error log counts as full.
Volume Log File State|num|1|0|2||4
 What the server does when a volume's error log reaches its overflow size:
 0 = keep writing to it;
 1 = delete it and start a new one;
 2 = keep it under another name and start a new one.
Volume Log File Overflow Size|num|4194304|65536|4294967295||4
 The size, in bytes, at which a volume's error log counts as full.
Volume TTS Log File State|num|1|0|2||4
 What the server does when a volume's transaction log reaches its overflow size:
 0 = keep writing to it;
 1 = delete it and start a new one;
 2 = keep it under another name and start a new one.
Volume TTS Log File Overflow Size|num|4194304|65536|4294967295||4
 The size, in bytes, at which a volume's transaction log counts as full.
Auto Restart After Abend|num|1|0|3||4
 What the server does after a fatal error:
 0 = stop and wait for the operator;
 1 = suspend the failing module when it can, else restart;
 2 = suspend the failing module, then restart in an orderly way;
 3 = restart at once.
Auto Restart After Abend Delay Time|num|2|2|60||4
 Minutes the server waits after a fatal error before it restarts.
Auto Restart Down Timeout|time|180|10|3600||5
 How long, in seconds, an orderly restart may wait for modules to finish before it goes on.
Hung Unload Wait Delay|ticks|30 Sec|0 Sec|9 Min 59.9 Sec||5
 How long the console waits for a module that does not unload before it offers to go on.

@File Caching|3
Dirty Disk Cache Delay Time|ticks|3.3 Sec|0.1 Sec|10 Sec|A|3
 How long a changed file block that only partly fills its buffer stays in memory before it is
 written to disk.
Maximum Concurrent Disk Cache Writes|num|50|10|4000|A|3
 How many cache writes the server hands to the disks at one time.
Minimum File Cache Buffers|num|20|20|2000|A|3
 Buffers kept for file caching whatever else asks for memory.
Minimum File Cache Report Threshold|num|20|0|2000|A|3
 Warns on the console when file caching is down to this many buffers above its minimum.
Read Ahead Enabled|onoff|ON|||A|4
 Reads the following blocks of a file into the cache while a station reads it from start to end.
Read Ahead LRU Sitting Time Threshold|ticks|10 Sec|0 Sec|1 Hours|A|4
 Reading ahead stops while cached blocks last no longer than this before they are reused.
Cache Buffer Size|num|4096|4096|16384|S|3-4
 The size of a cache buffer in bytes; no volume may use smaller blocks.
Flush Dirty Cache Buffers|trigger|||||4|Every changed cache buffer was written to disk
 Writes every changed cache buffer to disk at once; the parameter reads OFF again afterwards.

@File System|3
Minimum File Delete Wait Time|time|65|0|604800|A|3
 How long, in seconds, a deleted file stays recoverable before its space may be taken, even
 when the volume runs short.
File Delete Wait Time|time|330|0|604800|A|3
 How long, in seconds, a deleted file is kept before it may be purged to free space.
Allow Deletion Of Active Directories|onoff|ON|||hA|3
 Lets a directory be deleted while a connection has it as its current directory.
Maximum Percent Of Volume Space Allowed For Extended Attributes|num|10|5|50||4
 The share of a volume, in percent, that extended attributes may fill.
Maximum Extended Attributes Per File Or Path|num|16|4|512||4
 How many extended attributes one file or directory may have.
Maximum Percent Of Volume Used By Directory|num|13|5|50||3
 The share of a volume, in percent, that its directory tables may fill.
Immediate Purge Of Deleted Files|onoff|OFF|||A|3
 Frees the space of deleted files at once, so that they cannot be salvaged.
Maximum Subdirectory Tree Depth|num|25|10|100|S|3
 How many levels of directories a volume may nest.
Volume Low Warn All Users|onoff|ON|||A|3
 Sends every station a message when a volume is close to full.
Volume Low Warning Threshold|blocks|256|0|1000000|A|3
 The free space left at which a volume counts as close to full. Shown and typed in bytes; the
 server keeps it in blocks of 512 bytes.
Volume Low Warning Reset Threshold|blocks|256|0|100000|A|3
 How far free space must rise above the warning threshold before another warning may be
 given. Shown and typed in bytes; the server keeps it in blocks of 512 bytes.
Turbo FAT Re-Use Wait Time|ticks|5 Min 29.6 Sec|0.2 Sec|1 Hours 5 Min 54.6 Sec|A|3
 How long the index of a closed large file is kept before its memory may serve another file.
Compression Daily Check Stop Hour|num|6|0|23||4
 The hour of the day at which the server stops looking for files to compress.
Compression Daily Check Starting Hour|num|0|0|23||4
 The hour of the day at which the server starts looking for files to compress.
Minimum Compression Percentage Gain|num|20|0|50||4
 A file stays compressed only when compression saves at least this share of its size.
Enable File Compression|onoff|ON|||A|4
 Lets volumes with compression compress files; turned off, files are queued but left as they are.
Maximum Concurrent Compressions|num|2|1|8||4
 How many files the server compresses at one time.
Convert Compressed To Uncompressed Option|num|1|0|2||4
 What happens to a compressed file after it was opened and read:
 0 = keep it compressed;
 1 = keep it compressed unless it is read again soon;
 2 = store it uncompressed.
Decompress Percent Disk Space Free To Allow Commit|num|10|0|75||4
 The free space, in percent, a volume must keep before a file is stored back uncompressed.
Decompress Free Space Warning Interval|ticks|31 Min 18.5 Sec|0 Sec|29 Days 15 Hours 50 Min 3.8 Sec||4
 The pause between two warnings that a volume lacks the space to uncompress files; 0 turns
 the warnings off.
Deleted Files Compression Option|num|1|0|2||4
 What happens to deleted files on a volume with compression:
 0 = leave them as they are;
 1 = compress them the next day;
 2 = compress them at once.
Days Untouched Before Compression|num|14|0|100000||4
 Days a file must lie unused before the server compresses it.
Allow Unowned Files To Be Extended|onoff|ON|||A|4
 Lets files whose owner was deleted keep growing.
Fast Volume Mounts|onoff|ON|||A|5
 Mounts volumes without a full check of their tables when they were dismounted cleanly.
Salvageable Deleted Files Limit|num|100000|0|4000000||5
 The most deleted files a volume keeps for salvage; the oldest are purged beyond it.
Volume Name Space Check At Mount|onoff|OFF|||A|5
 Checks the name space entries of a volume every time it is mounted.
Maximum Concurrent Purges|num|4|1|16||5
 How many volumes the server may purge at one time.
Auto Purge Volumes Below Threshold|onoff|OFF|||A|4
 Purges deleted files as soon as a volume falls below its warning threshold.
Name Space Cache Entries|num|1000|100|65535||5
 Long names the server keeps in memory for quick lookups.

@Locks|3
Maximum Record Locks Per Connection|num|500|10|100000|A|3
 How many records one connection may lock at one time.
Maximum File Locks Per Connection|num|250|10|1000|A|3
 How many files one connection may hold open or locked at one time.
Maximum Record Locks|num|20000|100|400000|A|3
 How many record locks the whole server keeps at one time.
Maximum File Locks|num|10000|100|100000|A|3
 How many open and locked files the whole server keeps at one time.
Record Lock Retry Delay|ticks|0.6 Sec|0.1 Sec|10 Sec||5
 The pause before the server tries again for a record that another connection holds.
Maximum Semaphores Per Connection|num|100|10|1000||4
 How many semaphores one connection may hold open at one time.

@Memory|3
Auto Register Memory Above 16 Megabytes|onoff|ON|||S|3-4
 Adds memory above 16 MB to the server's pool as it starts. Turn it off for boards that can
 only reach the first 16 MB.
Reserved Buffers Below 16 Meg|num|16|8|2000|S|3
 Cache buffers kept below 16 MB for drivers that cannot reach memory above it.
Garbage Collection Interval|time|900|60|3600||4
 The longest time, in seconds, between two passes that return freed memory to the pool.
Number Of Frees For Garbage Collection|num|5000|100|100000||4
 Memory releases after which a collection pass runs early.
Minimum Free Memory For Garbage Collection|num|8000|1000|1000000||4
 The least freed memory, in bytes, worth a collection pass.
Maximum Alloc Short Term Memory|num|8388608|50000|33554432||3-4
 The most short-term memory, in bytes, the server gives its modules.
Allow Invalid Pointers|onoff|OFF|||A|4
 Maps a page for a module that touches memory it does not own, instead of stopping it.
Read Fault Notification|onoff|ON|||A|4
 Writes a console line when a module reads memory it does not own.
Read Fault Emulation|onoff|OFF|||A|4
 Lets a module's read of memory it does not own go on as if the memory were there.
Write Fault Notification|onoff|ON|||A|4
 Writes a console line when a module writes to memory it does not own.
Write Fault Emulation|onoff|OFF|||A|4
 Lets a module's write to memory it does not own go on as if it had succeeded.
Alloc Memory Check Flag|onoff|OFF|||A|4
 Checks every memory request for damage to the pool; slow, for tracing faulty modules.
Memory Protection Fault Cleanup|onoff|ON|||A|5
 Removes a protected module that fails, and what it holds, without stopping the server.
Cache Memory Reserve Percentage|num|10|0|50||5
 The share of memory, in percent, kept for the cache whatever modules ask for.

@Miscellaneous|3
Maximum Service Processes|num|750/40|5|1000|A|3
 The most threads the server runs for stations' requests. Raise it when requests wait for a
 free thread.
New Service Process Wait Time|ticks|2.2 Sec|0.2 Sec|20 Sec|A|3
 How long requests must keep waiting before the server starts another service thread.
Automatically Repair Bad Volumes|onoff|ON|||A|4
 Runs a volume repair on its own when a volume fails to mount.
Allow Change To Client Rights|onoff|ON|||A|4
 Lets a job server take on the rights of the station it works for.
Replace Console Prompt With Server Name|onoff|ON|||A|4
 Shows the server's name as the console prompt.
Display Relinquish Control Alerts|onoff|OFF|||A|3
 Writes a console line when a module keeps the processor too long.
Display Incomplete IPX Packet Alerts|onoff|ON|||A|3
 Writes a console line when an IPX packet arrives shorter than it says.
Display Old API Names|onoff|OFF|||A|3
 Writes a console line when a module calls functions under their outdated names.
Display Lost Interrupt Alerts|onoff|ON|||A|3
 Writes a console line when a device raises an interrupt and then withdraws it.
Display Spurious Interrupt Alerts|onoff|ON|||A|3
 Writes a console line when an interrupt comes from a device that has none in use.
Pseudo Preemption Count|num|10|1|4294967295||3
 Read and write calls a module may make before it must give other threads a turn.
Global Pseudo Preemption|onoff|OFF|||A|4
 Makes every thread give others a turn after a number of calls, not only those that ask for it.
Upgrade Low Priority Threads|onoff|OFF|||A|4
 Gives low priority threads a normal turn, for modules that would otherwise never run.
Worker Thread Execute In A Row Count|num|10|1|20||4
 Requests a service thread handles in a row before other work gets a turn.
Sound Bell For Alerts|onoff|ON|||A|4
 Sounds the console's bell along with an alert.
Alert Message Nodes|num|20|10|256||4
 Alert messages the server may keep queued at one time.
Developer Option|onoff|OFF|||H|3
 Stops on faults that a server in service steps past, for module authors only.
Command Line Prompt Default Choice|onoff|ON|||A|5
 The answer a console question takes when nobody answers it in time.
Command Line Prompt Time Out|num|10|0|600||5
 Seconds a console question waits for its answer.
Enable SECURE.NCF|onoff|OFF|||A|4
 Runs the security commands file as the server starts.
Halt System On Invalid Parameters|onoff|OFF|||A|4
 Stops the server when a module passes nonsense to a system call, instead of reporting it.
CPU Hog Timeout Amount|num|60|0|3600||5
 Seconds a thread may keep the processor before the server suspends it; 0 lets it run on.
Allow Audit Passwords|onoff|OFF|||A|4
 Lets auditors open the audit files with their own passwords.
Console Command History Size|num|32|4|256||4
 Commands the console remembers for recall with the arrow keys.
Screen Saver Activation Delay|time|600|0|86400||5
 Seconds without a key pressed before the console blanks its screen; 0 keeps it on.
Allow Remote Console Access|onoff|ON|||A|4
 Lets operators reach the console from a workstation.
Console Message Keep Time|time|3600|60|86400||4
 How long, in seconds, messages stay in the console's log before they are dropped.

@NCP|4
NCP File Commit|onoff|ON|||A|4
 Writes a file's changes to disk when its station asks, instead of leaving them in the cache.
Display NCP Bad Component Warnings|onoff|OFF|||A|4
 Writes a console line when a request names a path with parts the server cannot read.
Reject NCP Packets With Bad Components|onoff|OFF|||A|4
 Refuses requests that name paths with parts the server cannot read.
Display NCP Bad Length Warnings|onoff|ON|||A|4
 Writes a console line when a request is shorter or longer than it says.
Reject NCP Packets With Bad Lengths|onoff|OFF|||A|4
 Refuses requests that are shorter or longer than they say.
Maximum Outstanding NCP Searches|num|51|10|1000||3
 Directory searches one connection may keep open at one time.
NCP Packet Signature Option|num|1|0|3|A|4
 How the server signs requests and answers:
 0 = it never signs;
 1 = it signs only when the station insists;
 2 = it signs whenever the station can;
 3 = it talks only to stations that sign.
Allow Unencrypted Passwords|onoff|OFF|||A|3
 Accepts passwords sent as plain text by older clients.
Allow LIP|onoff|ON|||A|4
 Lets stations use larger packets when the path to the server carries them.
Debug NCP Traffic|onoff|OFF|||H|4
 Logs every request and answer on the console; for tracing only.
NCP Protocol Preferences|string||0|32||5
 The transports offered to stations, most preferred first and separated by blanks, up to 32
 characters; empty offers all.
NCP Request Queue Depth|num|256|16|4096||5
 Requests that may wait for a service thread before stations are asked to try again.
NCP TCP Keep Alive Interval|num|59|1|120||5
 Minutes a TCP connection may stay silent before the server checks on it.
Packet Burst Read Window Size|num|64|2|256||4
 Packets the server sends in one burst while a station reads.
Packet Burst Write Window Size|num|24|2|256||4
 Packets a station may send in one burst while it writes.

@Time|4
Time Zone|string||0|80|A|4
 The time zone's short name, its offset from universal time and, when it has one, the name
 of its summer time, up to 80 characters.
Default Time Server Type|string|SECONDARY|0|20|A|4
 The part the server plays in keeping the network's time:
 SINGLE = it sets the time for every server and takes it from none;
 REFERENCE = it gives the time the primaries agree on;
 PRIMARY = it votes on the network time with the other time sources;
 SECONDARY = it takes the time from the time sources.
Time Sources|string||0|255|A|4
 The servers to ask for the time, separated by semicolons, up to 255 characters; empty asks
 the servers that advertise it.
Start Of Daylight Savings Time|string||0|80|A|4
 When summer time begins, as a rule such as the month, the week and the day, up to 80
 characters.
End Of Daylight Savings Time|string||0|80|A|4
 When summer time ends, written as for its start, up to 80 characters.
Daylight Savings Time Offset|string|+1:00:00|0|20|A|4
 How far the clock moves for summer time, as hours, minutes and seconds.
Daylight Savings Time Status|onoff|OFF|||A|4
 Whether summer time is in force now.
New Time With Daylight Savings Time Status|onoff|OFF|||A|4
 Sets the summer time status and moves the clock with it.
Time Synchronization Polling Interval|time|600|10|2678400|A|4
 How long, in seconds, the server waits between two checks of its time with the time sources.
Time Synchronization Polling Count|num|3|1|1000|A|4
 How many exchanges with a time source make up one check of the time.
Time Synchronization Radius|num|2000|0|2147483647|A|4
 How far, in milliseconds, the clock may stray from network time and still count as in step.
TIMESYNC Hardware Clock|onoff|ON|||A|4
 Sets the machine's own clock from network time, or network time from it on a single or
 reference server.
TIMESYNC Configured Sources|onoff|OFF|||A|4
 Asks only the time sources listed, never those that advertise themselves.
TIMESYNC Directory Tree Mode|onoff|ON|||A|4
 Takes time only from servers of the same directory tree.
TIMESYNC Service Advertising|onoff|ON|||A|4
 Advertises this server as a time source when its type makes it one.
TIMESYNC Write Parameters|trigger|||||4|Time synchronization settings written to the configuration file
 Writes the time synchronization settings to the configuration file; reads OFF afterwards.
TIMESYNC Restart Flag|trigger|||||4|Time synchronization restarted
 Restarts time synchronization with the settings now in force; reads OFF afterwards.
TIMESYNC Configuration File|string|SYS:SYSTEM\TIMESYNC.CFG|0|254||4
 The file time synchronization reads its settings from, up to 254 characters.

@Transaction Tracking|3
Auto TTS Backout Flag|onoff|OFF|||S|3
 Rolls back unfinished transactions without asking when the server starts after a failure.
TTS Abort Dump Flag|onoff|OFF|||A|3
 Keeps a copy of what a rolled back transaction had changed, for inspection.
Maximum Transactions|num|10000|100|10000|A|3
 How many transactions the server tracks at one time.
TTS Unwritten Cache Wait Time|ticks|1 Min 5.7 Sec|11 Sec|10 Min 59.1 Sec|A|3
 How long a block that belongs to a transaction may wait in the cache before it must be written.
TTS Backout File Truncation Wait Time|ticks|59 Min 19.4 Sec|1 Min 5.7 Sec|1 Days 2 Hours 21 Min 51.3 Sec|A|3
 How long unused space at the end of the backout file is kept before it is given back.

@Multiprocessor|5
Auto Start Processors|onoff|ON|||A|5
 Starts every processor of the machine as the server starts.
System Threshold|num|12|0|100||5
 The load, in percent, at which the scheduler moves threads to a less busy processor.
Processor Load Balancing Interval|ticks|1 Sec|0.1 Sec|20 Sec||5
 How often the scheduler compares the load of the processors.
Mutex Spin Count|num|1000|100|1000000||5
 How often a thread tries for a lock before it sleeps on it.
Maximum Threads Per Processor|num|64|8|512||5
 Threads one processor may have ready to run.
Bind Interrupts To Processor Zero|onoff|OFF|||A|5
 Handles every interrupt on the first processor, for drivers that need it.

@Virtual Memory|5
Average Page In Alert Threshold|num|2000|1|100000||5
 Pages read back from the swap files per second, on average, above which the server warns
 that memory is short.
Minimum Swap File Volume Free Space|num|5|0|100||5
 Megabytes a volume keeps free however much its swap file would grow.
Virtual Memory Page Out Delay|ticks|2 Sec|0.1 Sec|1 Min||5
 How long a page must lie unused before it may be written to a swap file.
Swap File Location|string|SYS:|0|64||5
 The volume that holds the server's swap file, up to 64 characters.
Virtual Memory Low Space Alerts|onoff|ON|||A|5
 Writes a console line when a swap file cannot grow.

@Service Location Protocol|5
SLP DA Discovery Options|num|15|0|15||5
 How the server finds directory agents, as the sum of the ways to use:
 1 = ask by multicast;
 2 = use the addresses that configuration servers hand out;
 4 = use the agents listed in the configuration file;
 8 = ask again now and then.
SLP TCP|onoff|OFF|||A|5
 Sends service requests over TCP instead of UDP.
SLP Debug|num|0|0|65535||5
 Which service location messages are written to the trace screen, as a sum of flags; 0 writes none.
SLP Multicast Radius|num|32|0|32||5
 How many routers a service request may pass.
SLP Broadcast|onoff|OFF|||A|5
 Sends service requests by broadcast instead of multicast.
SLP MTU Size|num|1450|576|65535||5
 The largest datagram, in bytes, the server sends for service location.
SLP Rediscover Inactive Directory Agents|time|60|0|86400||5
 Seconds between two attempts to reach a directory agent that stopped answering.
SLP Retry Count|num|3|0|128||5
 How often a service request is sent again before it fails.
SLP Scope List|string||0|1023||5
 The scopes the server works in, separated by commas, up to 1023 characters; empty means all.
SLP SA Default Lifetime|num|900|129|65535||5
 Seconds the services this server registers stay valid before they are renewed.
SLP Event Timeout|num|53|0|600||5
 Seconds a service request may take before it is abandoned.
SLP DA Heart Beat Time|num|10800|0|65535||5
 Seconds between two announcements of a directory agent that runs on this server.
SLP Close Idle TCP Connections Time|num|300|0|86400||5
 Seconds an unused service location connection over TCP stays open.
SLP Reset|trigger|||||5|Service location caches cleared; looking for directory agents again
 Clears what the server learnt of services and agents and looks for agents again; reads OFF
 afterwards.

@Licensing Services|5
NLS Search Type|num|0|0|1||5
 Where the server looks for license certificates:
 0 = up the tree to its root;
 1 = in its own container only.
Log Licensing Events|onoff|OFF|||A|5
 Records every license taken and given back in the licensing log.
License Usage Report Interval|time|86400|3600|604800||5
 Seconds between two summaries of license usage written to the log.
Licensing Grace Logins|num|2|0|10||5
 Logins allowed beyond the licenses while the license service cannot be reached.
"""

TYPES = {'num': 0, 'onoff': 1, 'ticks': 2, 'blocks': 3, 'time': 4, 'string': 5, 'trigger': 6}

# The clock of the server: 18.205 ticks a second, the figures the console's interval texts use.
TICKS_DAY, TICKS_HOUR, TICKS_MIN, TICKS_SEC, TICKS_TENTHS = 1572912, 65538, 1092.3, 18.205, 18.2


def text_to_ticks(text):
    s = text.upper()
    values = [0, 0, 0, 0]
    tenths = 0
    for unit, word in enumerate(('DAYS', 'HOURS', 'MIN', 'SEC')):
        tenths = 0
        at = s.find(word)
        if at < 0:
            continue
        end = at
        dot = s.find('.')
        if 0 <= dot < at:
            tenths = int(s[dot + 1:at].strip() or 0)
            end = dot
        values[unit] = int(s[:end].strip() or 0)
        s = s[min(len(s), at + len(word) + 1):]
    tenth_ticks = round(tenths * TICKS_TENTHS / 10)
    return int(round(values[3] * TICKS_SEC + tenth_ticks + values[2] * TICKS_MIN +
                     values[1] * TICKS_HOUR + values[0] * TICKS_DAY))


def ticks_to_text(ticks):
    rest = float(ticks)

    def take(unit):
        nonlocal rest
        part = math.trunc(rest / unit)
        rest -= math.trunc(part * unit)
        return max(part, 0)
    days, hours, minutes, seconds = take(TICKS_DAY), take(TICKS_HOUR), take(TICKS_MIN), take(TICKS_SEC)
    if rest > 17:
        seconds += 1
        rest = 0
    if seconds > 59:
        minutes += 1
        seconds = 0
    if minutes > 59:
        hours += 1
        minutes = 0
    if hours > 23:
        days += 1
        hours = 0
    parts = []
    if days:
        parts.append('%d Days' % days)
    if hours:
        parts.append('%d Hours' % hours)
    if minutes:
        parts.append('%d Min' % minutes)
    tenths = math.trunc(rest / TICKS_TENTHS * 10)
    with_tenths = (seconds * 10 + tenths) / 10
    if with_tenths > 0:
        parts.append('%s Sec' % ('%.15g' % with_tenths))
    return ' '.join(parts) if parts else '0 Sec'


def parse():
    categories, params = [], []
    for line in TABLE.split('\n'):
        if not line.strip():
            continue
        if line.startswith('@'):
            name, since = line[1:].split('|')
            categories.append((name, int(since)))
        elif line.startswith(' '):
            params[-1]['help'].append(line.strip())
        else:
            f = line.split('|')
            f += [''] * (8 - len(f))
            name, kind, default, low, high, flags, versions, action = f
            since, _, until = versions.partition('-')
            p = dict(name=name, category=len(categories) - 1, type=TYPES[kind], kind=kind,
                     flags=flags, since=int(since), until=int(until or 99), action=action, help=[])
            d5, _, dold = default.partition('/')
            if kind in ('num', 'blocks', 'time'):
                p['low'], p['high'] = int(low), int(high)
                p['default'] = int(d5)
                p['older'] = int(dold or d5)
            elif kind == 'ticks':
                p['low'], p['high'] = text_to_ticks(low), text_to_ticks(high)
                p['default'] = text_to_ticks(d5)
                p['older'] = text_to_ticks(dold or d5)
                for text, ticks in ((low, p['low']), (high, p['high']), (d5, p['default'])):
                    if ticks_to_text(ticks) != text:
                        sys.exit('%s: %s reads back as %s' % (name, text, ticks_to_text(ticks)))
            elif kind in ('onoff', 'trigger'):
                p['low'], p['high'] = 0, 1
                p['default'] = p['older'] = 1 if d5 == 'ON' else 0
            else:
                p['low'], p['high'] = 0, int(high)
                p['default'] = p['older'] = 0
                p['text'] = d5
            if kind == 'trigger' and not action:
                sys.exit(name + ': a trigger says what it did')
            if not (p['low'] <= p['default'] <= p['high'] and p['low'] <= p['older'] <= p['high']):
                if kind != 'string':
                    sys.exit(name + ': default out of limits')
            if kind == 'string' and len(p['text']) > p['high']:
                sys.exit(name + ': default too long')
            params.append(p)
    return categories, params


def choices_of(p):
    return [h.split('=')[0].strip() for h in p['help'] if '=' in h]


def help_lines(p):
    lines = list(p['help'])
    for h in lines:
        if 'Limits:' in h or 'STARTUP.NCF' in h.replace('SECURE.NCF', ''):
            sys.exit(p['name'] + ': a help line holds what the generator writes')
    kind = p['kind']
    if kind in ('num', 'time'):
        lines.append('Limits: %d to %d' % (p['low'], p['high']))
    elif kind == 'blocks':
        # Shown in bytes, as the value is.
        lines.append('Limits: %d to %d' % (p['low'] * 512, p['high'] * 512))
    elif kind == 'ticks':
        lines.append('Limits: %s to %s' % (ticks_to_text(p['low']), ticks_to_text(p['high'])))
    if 'S' in p['flags']:
        lines.append('Read as the server starts (only settable in STARTUP.NCF; changes will '
                     'take effect only after the server is restarted)')
    elif 'A' in p['flags']:
        lines.append('(also settable in STARTUP.NCF)')
    return lines


def c_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def write_catalogue(categories, params, path):
    out = ['// Written by scripts/set-catalogue.py from its table; change the table, not this file.',
           '#include "lab/server/SetParameters.h"',
           '',
           'namespace lab::server::setparams {',
           '',
           '// One row a line, as the script writes them.',
           '// clang-format off',
           'const Category Categories[] = {']
    for name, since in categories:
        out.append('    {%s, %d},' % (c_string(name), since))
    out += ['};', '', 'const Parameter Catalogue[] = {']
    for p in params:
        flags = []
        if 'H' in p['flags']:
            flags.append('nwc::SetFlagHidden')
        if 'h' in p['flags']:
            flags.append('nwc::SetFlagHidden2')
        if 'S' in p['flags']:
            flags.append('nwc::SetFlagStartupOnly')
        choices = '|'.join(choices_of(p)) if p['kind'] == 'string' else ''
        out.append('    {%s, %d, %d, %s, %du, %du, %du, %du, %s, %s, %s, %d, %d},' % (
            c_string(p['name']), p['category'], p['type'], ' | '.join(flags) or '0',
            p['default'], p['older'], p['low'], p['high'], c_string(p.get('text', '')),
            c_string(choices), c_string(p['action']), p['since'], p['until']))
    out += ['};', '// clang-format on', '', 'std::span<const Category> categories()', '{', '    return Categories;', '}',
            '', 'std::span<const Parameter> catalogue()', '{', '    return Catalogue;', '}', '',
            '} // namespace lab::server::setparams', '']
    with open(path, 'w', newline='\n') as f:
        f.write('\n'.join(out))


def write_help(categories, params, path):
    out = []
    for index, (name, _) in enumerate(categories):
        out.append('.' + name)
        for p in params:
            if p['category'] == index:
                out.append(p['name'])
                out += [' ' + h for h in help_lines(p)]
    out.append('END')
    with open(path, 'w', newline='\n', encoding='ascii') as f:
        f.write('\n'.join(out) + '\n')


def main():
    categories, params = parse()
    keys = [p['name'].upper().replace(' ', '') for p in params]
    if len(set(keys)) != len(keys):
        sys.exit('two parameters share a name')
    write_catalogue(categories, params, 'lab/server/SetCatalogue.cpp')
    write_help(categories, params, 'nw/resources/SetHelp.txt')
    print('%d parameters in %d categories' % (len(params), len(categories)))


main()
