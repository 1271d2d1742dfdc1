#!/usr/bin/env python3
"""A release host on 127.0.0.1:443 for the update tests: serves the files of a folder (404 for
others), answers "/slow/..." late, sends release downloads on to the asset host, "/evil/..." to an untrusted host, and
logs each request's host, path, user agent and Accept header."""
import http.server
import ssl
import sys
import time

root, cert, key, log = sys.argv[1:5]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log, 'a') as out:
            out.write(f"{self.headers.get('Host')} {self.path} {self.headers.get('User-Agent')} "
                      f"{self.headers.get('Accept')}\n")
        if '/releases/download/' in self.path:
            self.redirect('https://objects.example.net/blob/' + self.path.rsplit('/', 1)[1])
            return
        if self.path.startswith('/slow/'):
            time.sleep(1.5)
            self.send_response(404)
            self.end_headers()
            return
        if self.path.startswith('/evil/'):
            self.redirect('https://localhost/blob/x')
            return
        try:
            with open(root + self.path, 'rb') as f:
                data = f.read()
        except OSError:
            self.send_response(404)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def redirect(self, target):
        self.send_response(302)
        self.send_header('Location', target)
        self.end_headers()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(('127.0.0.1', 443), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print('ready', flush=True)
server.serve_forever()
