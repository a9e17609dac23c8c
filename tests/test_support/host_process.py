"""A test host program driven over standard input: one command line in, one JSON line out."""
import json
import subprocess


class HostProcess:
    def __init__(self, program):
        self.proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        return json.loads(self.proc.stdout.readline())

    def close(self):
        try:
            self.ask("quit")
        except (BrokenPipeError, json.JSONDecodeError):
            pass
        self.proc.stdin.close()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()
