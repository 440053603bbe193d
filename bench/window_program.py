#!/usr/bin/env python3
"""The window program from outside, on an X display without a window manager (the X window is the
client area), for bench/rows/70-windows-program.sh.

  window_program.py start -- COMMAND...
      Starts COMMAND and prints the milliseconds until its window "Quillmarsh" is on the screen
      and painted: the status label's red "0" is there. Then closes it with Esc.
  window_program.py rows PAGES ROWS_PER_PAGE -- COMMAND...
      Serves PAGES pages of ROWS_PER_PAGE e-mail addresses on 127.0.0.1, starts COMMAND, types the
      thread's address and the page count, clicks 采集邮箱 and waits until every page was served
      and the status has settled. Prints the program's resident memory then and its peak, in MB
      (its working set: under wine the Windows process is that Linux process), and the seconds the
      harvest took. Then closes it with Esc.
The window is polled every 2 ms by reading its pixels (libX11 through ctypes); xdotool types and
clicks.
"""
import ctypes
import ctypes.util
import http.server
import os
import subprocess
import sys
import threading
import time

STATUS = (198, 237, 24, 24)  # the top-left corner of 标签3, where its first character is drawn


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                     ctypes.POINTER(XWindowAttributes)]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
# A window that goes away between two calls is no error worth ending for.
IGNORE_ERRORS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
x11.XSetErrorHandler(ctypes.cast(IGNORE_ERRORS, ctypes.c_void_p))


def shown_window():
    """The viewable top-level window named Quillmarsh, or None."""
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root),
                          ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count)):
        return None
    found = None
    for i in range(count.value):
        name = ctypes.c_char_p()
        if x11.XFetchName(display, children[i], ctypes.byref(name)) and name.value:
            named = name.value == b"Quillmarsh"
            x11.XFree(name)
            attributes = XWindowAttributes()
            if named and x11.XGetWindowAttributes(display, children[i], ctypes.byref(attributes)) \
                    and attributes.map_state == 2:  # IsViewable
                found = children[i]
                break
    if children:
        x11.XFree(children)
    return found


def pixels(window, region):
    """The region's pixels as bytes (BGRX), or None while they cannot be read."""
    x, y, width, height = region
    image = x11.XGetImage(display, window, x, y, width, height, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        return None
    data = bytes(image.contents.data[:image.contents.bytes_per_line * height])
    x11.XFree(ctypes.cast(image.contents.data, ctypes.c_void_p))
    x11.XFree(ctypes.cast(image, ctypes.c_void_p))
    return data


def has_red(data):
    return any(data[i + 2] > 200 and data[i + 1] < 80 and data[i] < 80
               for i in range(0, len(data), 4))


def wait_painted(timeout=120):
    """The window, once it shows the status label's red text."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        window = shown_window()
        if window:
            data = pixels(window, STATUS)
            if data and has_red(data):
                return window
        time.sleep(0.002)
    sys.exit("the window did not appear painted")


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def focus(window, under_wine):
    """Gives the window the keyboard. Wine takes the X focus with a click; a Qt window on X
    without a window manager needs it set, and waits for it to arrive."""
    if not under_wine:
        xdotool("windowfocus", "--sync", str(window))


def close(window, program, under_wine):
    if under_wine:
        xdotool("key", "--window", str(window), "Escape")
    else:
        focus(window, under_wine)
        xdotool("key", "Escape")
    program.wait(timeout=60)


def measure_start(command):
    started = time.monotonic()
    program = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = wait_painted()
    print(round((time.monotonic() - started) * 1000))
    close(window, program, command[0] == "wine")


class Pages(http.server.BaseHTTPRequestHandler):
    rows_per_page = 0
    served = 0

    def do_GET(self):
        page = int(self.path.rsplit("pn=", 1)[-1]) if "pn=" in self.path else 0
        base = page * Pages.rows_per_page
        body = "".join("<p>%d@qq.com user%d@163.com</p>" % (10000000 + base + i, base + i)
                       for i in range(Pages.rows_per_page // 2)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        Pages.served += 1

    def log_message(self, *arguments):
        pass


def process_memory(pid):
    """Resident and peak resident memory of the process, in MB."""
    values = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            key, _, value = line.partition(":")
            values[key] = value.strip()
    return int(values["VmRSS"].split()[0]) / 1024, int(values["VmHWM"].split()[0]) / 1024


def program_process(launcher):
    """The process that runs the program: the one started, or under wine the process of
    quillmarsh.exe that wine's launcher started."""
    if not os.path.basename(os.readlink("/proc/%d/exe" % launcher)).startswith("wine"):
        return launcher
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                if b"quillmarsh.exe" in cmdline.read() and entry.isdigit() and \
                        "preloader" in os.readlink("/proc/%s/exe" % entry):
                    return int(entry)
        except OSError:
            continue
    return launcher


def measure_rows(pages, rows_per_page, command):
    Pages.rows_per_page = rows_per_page
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    program = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = wait_painted()
    time.sleep(0.5)  # the first paint done, before typing
    under_wine = command[0] == "wine"
    focus(window, under_wine)
    xdotool("mousemove", "--window", str(window), "175", "325", "click", "1")  # 编辑框1
    xdotool("type", "--delay", "5", "http://127.0.0.1:%d/thread" % server.server_port)
    xdotool("mousemove", "--window", str(window), "257", "211", "click", "1")  # 编辑框2
    xdotool("key", "ctrl+a")
    xdotool("type", str(pages))
    started = time.monotonic()
    xdotool("mousemove", "--window", str(window), "245", "124", "click", "1")  # 采集邮箱
    # Done: every page served and the status unchanged for two seconds.
    status, steady = None, time.monotonic()
    deadline = started + 900
    while time.monotonic() < deadline:
        now = pixels(window, (198, 237, 96, 72))
        if now != status:
            status, steady = now, time.monotonic()
        elif Pages.served >= pages and time.monotonic() - steady > 2:
            break
        time.sleep(0.05)
    else:
        close(window, program, under_wine)
        sys.exit("the harvest did not end: %d of %d pages served" % (Pages.served, pages))
    seconds = steady - started
    resident, peak = process_memory(program_process(program.pid))
    print("%.0f %.0f %.1f" % (resident, peak, seconds))
    if os.environ.get("QM_WINDOW_PICTURE"):  # to look at the final status
        subprocess.run(["import", "-window", str(window), os.environ["QM_WINDOW_PICTURE"]])
    close(window, program, under_wine)
    server.shutdown()


def main():
    if "--" not in sys.argv:
        sys.exit(__doc__)
    split = sys.argv.index("--")
    mode, arguments, command = sys.argv[1], sys.argv[2:split], sys.argv[split + 1:]
    if mode == "start":
        measure_start(command)
    elif mode == "rows":
        measure_rows(int(arguments[0]), int(arguments[1]), command)
    else:
        sys.exit(__doc__)


main()
