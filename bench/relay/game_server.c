/* A game's webhook endpoint reduced to its cost floor: one thread, epoll,
 * keep-alive, every request answered 200 with an empty body.
 * Usage: game_server PORT */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

/* The most events one epoll_wait call hands back; sockets left over are reported by the next call. */
#define MAX_EVENTS 256
#define BUFFER_SIZE 65536

static const char ANSWER[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

struct connection {
    int fd;
    size_t used;
    /* Holds bytes not yet answered, always starting at index 0 with the beginning of a request. */
    char buffer[BUFFER_SIZE];
};

/* Length of the first complete request in the buffer, 0 when incomplete. */
static size_t complete_request(const char *data, size_t used) {
    const char *end = memmem(data, used, "\r\n\r\n", 4);
    if (!end) return 0;
    size_t head = (size_t)(end - data) + 4;
    size_t body = 0;
    const char *field = data;
    while (field < end) {
        /* The two extra bytes take in the CR LF at `end`, so the last header line is found as
           well. */
        const char *line_end = memmem(field, (size_t)(end - field) + 2, "\r\n", 2);
        if (!line_end) break;
        if ((size_t)(line_end - field) > 15 && strncasecmp(field, "Content-Length:", 15) == 0) {
            body = strtoul(field + 15, NULL, 10);
        }
        field = line_end + 2;
    }
    /* With an 80-byte head and Content-Length 20 this gives 100 once 100 bytes are in, and 0 at
       99. */
    return used >= head + body ? head + body : 0;
}

/* Frees `c`, so the caller must not touch it afterwards. Each socket is registered once, so no
   later event of the same batch points to it. */
static void drop(int epoll_fd, struct connection *c) {
    epoll_ctl(epoll_fd, EPOLL_CTL_DEL, c->fd, NULL);
    close(c->fd);
    free(c);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: game_server PORT\n");
        return 2;
    }
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons((unsigned short)atoi(argv[1]))};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, (struct sockaddr *)&address, sizeof address) != 0 || listen(listener, 4096) != 0) {
        perror("game_server");
        return 1;
    }
    int epoll_fd = epoll_create1(0);
    /* A null pointer marks the listener; every accepted socket carries its own connection instead. */
    struct epoll_event event = {.events = EPOLLIN, .data.ptr = NULL};
    epoll_ctl(epoll_fd, EPOLL_CTL_ADD, listener, &event);

    struct epoll_event events[MAX_EVENTS];
    for (;;) {
        int ready = epoll_wait(epoll_fd, events, MAX_EVENTS, -1);
        for (int i = 0; i < ready; ++i) {
            struct connection *c = events[i].data.ptr;
            if (c == NULL) {
                int fd;
                /* Empties the backlog in one go. The listener is non-blocking, so accept4 fails
                   instead of waiting once nobody is left. */
                while ((fd = accept4(listener, NULL, NULL, SOCK_NONBLOCK)) >= 0) {
                    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    struct connection *fresh = malloc(sizeof *fresh);
                    fresh->fd = fd;
                    fresh->used = 0;
                    struct epoll_event in = {.events = EPOLLIN, .data.ptr = fresh};
                    epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &in);
                }
                continue;
            }
            ssize_t got = read(c->fd, c->buffer + c->used, BUFFER_SIZE - c->used);
            if (got <= 0) {
                /* EAGAIN only means there is nothing to read yet; end of stream and other errors
                   close the connection. */
                if (got < 0 && errno == EAGAIN) continue;
                drop(epoll_fd, c);
                continue;
            }
            c->used += (size_t)got;
            size_t length;
            int answers = 0;
            /* One read may bring several pipelined requests. With 250 bytes holding two requests
               of 100, both are counted and the last 50 move to the front to await their remainder. */
            while ((length = complete_request(c->buffer, c->used)) > 0) {
                memmove(c->buffer, c->buffer + length, c->used - length);
                c->used -= length;
                ++answers;
            }
            for (int k = 0; k < answers; ++k) {
                if (write(c->fd, ANSWER, sizeof ANSWER - 1) < 0) break;
            }
            /* A full buffer without a complete request leaves no room to read the rest, so the
               connection cannot go on. */
            if (c->used == BUFFER_SIZE) drop(epoll_fd, c);
        }
    }
}
