#!/usr/bin/env python3
"""Runs Debian's nginx on loopback for the session tests and the HTTP benchmark.

  nginx_fixture.py DIR

makes a test CA and a server certificate for localhost and 127.0.0.1 with openssl, writes an
nginx configuration into DIR (own pid file, error log and temporary paths), picks two free
ports, prints one JSON line {"http": port, "https": port, "root": ..., "ca_pem": ..., "ca_der": ...}
and then becomes nginx in the foreground (daemon off, one process); every request is logged to
DIR/access.log. Served:

  /files/...           static files from DIR/www/files (GET, HEAD, byte ranges)
  /dav/...             PUT and DELETE (WebDAV methods), stored under DIR/www/dav
  /r301/X ... /r307/X  "return 30N /X" for 301, 302, 303 and 307
  /loop                a redirect to itself
  /to-file             a redirect to file:///etc/passwd

Picking a port and binding it are two steps; when nginx cannot bind, it exits at once, and the
caller starts it again.
"""
import json
import os
import shutil
import socket
import subprocess
import sys

NGINX = "/usr/sbin/nginx"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# service.test is the name a proxy on the way knows the server by (see squid_fixture.py).
SUBJECT_ALT_NAME = "DNS:localhost,IP:127.0.0.1,DNS:service.test"


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(directory):
    """Test CA (ca.pem, ca.der) and a server certificate it signs (server.pem, server.key)."""
    ext_path = os.path.join(directory, "server.ext")
    if os.path.exists(os.path.join(directory, "server.pem")) and os.path.exists(ext_path):
        with open(ext_path) as ext:
            if SUBJECT_ALT_NAME in ext.read():
                return
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *curve, "-keyout", "ca.key", "-out", "ca.pem", "-days", "3650",
            "-subj", "/CN=vesk test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=directory)
    openssl("x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der", cwd=directory)
    openssl("req", *curve, "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=localhost", cwd=directory)
    with open(os.path.join(directory, "server.ext"), "w") as ext:
        ext.write("basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectAltName=" + SUBJECT_ALT_NAME + "\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "3650", "-extfile", "server.ext",
            cwd=directory)


def write_configuration(directory, http_port, https_port):
    www = os.path.join(directory, "www")
    for sub in ("www/files", "www/dav", "tmp/body", "tmp/proxy", "tmp/fastcgi", "tmp/uwsgi",
                "tmp/scgi"):
        os.makedirs(os.path.join(directory, sub), exist_ok=True)
    # As root nginx would hand requests to "nobody"; serve as the user running the tests.
    user = "user root root;\n" if os.geteuid() == 0 else ""
    redirects = "".join(
        "        location ~ ^/r%d/(.*)$ { return %d /$1$is_args$args; }\n" % (code, code)
        for code in (301, 302, 303, 307))
    config = f"""daemon off;
master_process off;
{user}worker_processes 1;
pid {directory}/nginx.pid;
error_log {directory}/error.log warn;
events {{ worker_connections 256; }}
http {{
    access_log {directory}/access.log;
    default_type application/octet-stream;
    sendfile on;
    keepalive_requests 100000;
    client_max_body_size 0;
    client_body_temp_path {directory}/tmp/body;
    proxy_temp_path {directory}/tmp/proxy;
    fastcgi_temp_path {directory}/tmp/fastcgi;
    uwsgi_temp_path {directory}/tmp/uwsgi;
    scgi_temp_path {directory}/tmp/scgi;
    server {{
        listen 127.0.0.1:{http_port};
        listen 127.0.0.1:{https_port} ssl;
        server_name localhost;
        ssl_certificate {directory}/server.pem;
        ssl_certificate_key {directory}/server.key;
        root {www};
        location /files/ {{ }}
        location /dav/ {{
            dav_methods PUT DELETE;
            create_full_put_path on;
            dav_access user:rw group:r all:r;
        }}
{redirects}        location = /loop {{ return 302 /loop; }}
        location = /to-file {{ return 302 file:///etc/passwd; }}
    }}
}}
"""
    path = os.path.join(directory, "nginx.conf")
    with open(path, "w") as out:
        out.write(config)
    return path


def prepare(directory):
    """Certificates, configuration and ports; returns (description, nginx command line)."""
    directory = os.path.abspath(directory)
    os.makedirs(directory, exist_ok=True)
    make_certificates(directory)
    http_port, https_port = free_port(), free_port()
    while https_port == http_port:
        https_port = free_port()
    config = write_configuration(directory, http_port, https_port)
    description = {
        "http": http_port,
        "https": https_port,
        "root": os.path.join(directory, "www"),
        "ca_pem": os.path.join(directory, "ca.pem"),
        "ca_der": os.path.join(directory, "ca.der"),
    }
    return description, [NGINX, "-p", directory, "-c", config]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: nginx_fixture.py DIR")
    description, command = prepare(sys.argv[1])
    print(json.dumps(description), flush=True)
    os.execv(command[0], command)


if __name__ == "__main__":
    main()
