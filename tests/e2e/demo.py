"""The demo inside the sandbox (started by demo.sh): the fixture site, the stand-ins that report
what the program hands to the desktop, and the program on the user's display."""

import os
import signal
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from desktop import Program  # noqa: E402
from harness import Environment  # noqa: E402


def main():
    exe = sys.argv[1]
    workdir = Path(os.environ["E2E_SANDBOX_DIR"]) / "demo"  # removed with the sandbox
    env = Environment(workdir, display=os.environ["DISPLAY"], echo=True)
    prog = None
    try:
        env.start()
        env.site.configure(home="demo.html")
        prog = Program(exe, env.desktop, workdir / "program", handler_echo=True)
        print("Veskaro demo: https://veskaro.ru/ and the other test hosts are served from this machine.\n"
              "Links to other sites, mail and phone numbers are printed here instead of being opened;\n"
              f"downloads go to {prog.downloads} (removed at the end).\n"
              "Close the window (or press Ctrl+C here) to end.\n",
              flush=True)
        prog.start(stdio_to_terminal=True)
        signal.signal(signal.SIGINT, lambda *_: prog.stop())
        signal.signal(signal.SIGTERM, lambda *_: prog.stop())
        return prog.proc.wait()
    finally:
        if prog:
            prog.stop()
        env.stop()


if __name__ == "__main__":
    sys.exit(main())
