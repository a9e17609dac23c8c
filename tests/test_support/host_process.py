"""A test host program driven over standard input: one command line in, one JSON line out."""
import json
import subprocess


class HostProcess:
    def __init__(self, program, close_timeout=10):
        """`program`: a path, or a command line as a list (the program under a wrapper such as wine)."""
        command = list(program) if isinstance(program, (list, tuple)) else [program]
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.close_timeout = close_timeout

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
        self.proc.wait(timeout=self.close_timeout)
        self.proc.stdout.close()
