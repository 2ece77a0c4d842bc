/* The reference for the interface's start-up: a bare GTK window with a web
 * view, the launcher's size, loading a one-line page. Prints the seconds from
 * its own process start to the page's load finishing, then quits. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

/* Process start as seconds since the epoch, from /proc like the launcher's. */
static double process_start(void) {
    char stat[1024] = {0};
    FILE* f = fopen("/proc/self/stat", "r");
    if (!f || !fgets(stat, sizeof stat, f)) return 0;
    fclose(f);
    char* p = strrchr(stat, ')');
    unsigned long long ticks = 0;
    for (int field = 2; p && field < 22; field++) p = strchr(p + 1, ' ');
    if (p) sscanf(p + 1, "%llu", &ticks);

    double boot = 0;
    char line[256];
    FILE* s = fopen("/proc/stat", "r");
    while (s && fgets(line, sizeof line, s)) {
        if (sscanf(line, "btime %lf", &boot) == 1) break;
    }
    if (s) fclose(s);
    return boot + (double)ticks / (double)sysconf(_SC_CLK_TCK);
}

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer start) {
    (void)view;
    if (event != WEBKIT_LOAD_FINISHED) return;
    printf("%.3f\n", (double)g_get_real_time() / 1e6 - *(double*)start);
    fflush(stdout);
    gtk_main_quit();
}

int main(int argc, char** argv) {
    static double start;
    start = process_start();
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1180, 760);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &start);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>Zandori</p>", NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
