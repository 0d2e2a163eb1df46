/* A GTK module for the editor tests. GTK loads it (GTK_MODULES) into the browser view's helper
   process, where it finds the web view and serves a Unix socket (path in
   QUILLOW_PAGE_PROBE_SOCKET) through which the test host talks to the live page:

     request  "js:<function body>\0"      -> the body runs as an async function in the page;
                                             reply: its result as JSON ("null" for none)
     request  "snapshot:<png path>\0"     -> writes the visible page to the file; reply "true"

   A failure is answered with "!" followed by the message. Every reply ends with "\0". */

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* The web view that lookForWebView found; once it is set the search stops, and every request runs
   against it. */
static WebKitWebView* probeView = NULL;
/* Counts search ticks that found no web view. At one tick per 20 ms, 3000 ticks end the search
   after about a minute. */
static int probeLookups = 0;

/* One connected test host. The chain of callbacks owns it, passing it from each read to its reply
   and back to the next read. closeClient frees it when the stream ends or a write fails. */
typedef struct
{
    GSocketConnection* connection;
    GDataInputStream* input;
} Client;

static void readNextRequest (Client* client);

/* Drops the data stream before the connection it reads from, then frees the record; nothing may
   use the client afterwards. */
static void closeClient (Client* client)
{
    g_object_unref (client->input);
    g_object_unref (client->connection);
    g_free (client);
}

/* Sends the text with its terminating zero byte (strlen + 1), which is how the host finds the end
   of a reply. Only a successful write queues the next read, so the requests on one connection are
   answered one at a time and in order. */
static void reply (Client* client, const char* text)
{
    GOutputStream* out = g_io_stream_get_output_stream (G_IO_STREAM (client->connection));

    /* A blocking write on the main loop. If it fails, the client is closed and no further read is
       queued. */
    if (!g_output_stream_write_all (out, text, strlen (text) + 1, NULL, NULL, NULL))
    {
        closeClient (client);
        return;
    }

    readNextRequest (client);
}

static void replyError (Client* client, const char* message)
{
    /* A NULL message becomes "error", so the host always receives at least "!error". */
    gchar* text = g_strconcat ("!", message != NULL ? message : "error", NULL);
    reply (client, text);
    g_free (text);
}

static void scriptDone (GObject* source, GAsyncResult* result, gpointer data)
{
    Client* client = data;
    GError* error = NULL;
    /* An undefined result, from a body without a return, is answered with "null". If
       jsc_value_to_json returns NULL, "null" is sent as well. */
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish (WEBKIT_WEB_VIEW (source), result, &error);

    if (value == NULL)
    {
        replyError (client, error != NULL ? error->message : NULL);
        g_clear_error (&error);
        return;
    }

    gchar* json = jsc_value_is_undefined (value) ? NULL : jsc_value_to_json (value, 0);
    reply (client, json != NULL ? json : "null");
    g_free (json);
    g_object_unref (value);
}

/* Carries the client and a copy of the PNG path across the asynchronous snapshot, because
   requestRead frees the request string as soon as the snapshot has started. */
typedef struct
{
    Client* client;
    gchar* path;
} SnapshotRequest;

/* The path and the request record are freed on both branches. The client lives on through reply or
   replyError. */
static void snapshotDone (GObject* source, GAsyncResult* result, gpointer data)
{
    SnapshotRequest* request = data;
    GError* error = NULL;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish (WEBKIT_WEB_VIEW (source), result, &error);

    if (surface == NULL)
    {
        replyError (request->client, error != NULL ? error->message : NULL);
        g_clear_error (&error);
    }
    else
    {
        /* The surface is destroyed right after the write, whatever the write's status, and before
           the reply goes out. */
        const cairo_status_t status = cairo_surface_write_to_png (surface, request->path);
        cairo_surface_destroy (surface);

        if (status == CAIRO_STATUS_SUCCESS)
            reply (request->client, "true");
        else
            replyError (request->client, cairo_status_to_string (status));
    }

    g_free (request->path);
    g_free (request);
}

/* Runs when a read up to a zero byte completes. A NULL result (end of stream or an error) closes
   the client. Otherwise the request is dispatched by its prefix, and its handler replies later,
   which queues the next read. */
static void requestRead (GObject* source, GAsyncResult* result, gpointer data)
{
    Client* client = data;
    gsize length = 0;
    gchar* request = g_data_input_stream_read_upto_finish (G_DATA_INPUT_STREAM (source), result, &length, NULL);

    if (request == NULL)
    {
        closeClient (client);
        return;
    }

    /* Step over the terminating zero byte. */
    g_data_input_stream_read_byte (client->input, NULL, NULL);

    if (g_str_has_prefix (request, "js:"))
    {
        /* request + 3 skips "js:". The rest is the function body; a length of -1 means it is
           zero-terminated. No arguments, script world or source URI are passed. */
        webkit_web_view_call_async_javascript_function (probeView, request + 3, -1, NULL, NULL, NULL, NULL, scriptDone,
                                                        client);
    }
    else if (g_str_has_prefix (request, "snapshot:"))
    {
        SnapshotRequest* snapshot = g_new0 (SnapshotRequest, 1);
        snapshot->client = client;
        /* request + 9 skips "snapshot:". The path is copied because request is freed below, before
           the snapshot completes. */
        snapshot->path = g_strdup (request + 9);
        webkit_web_view_get_snapshot (probeView, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, NULL,
                                      snapshotDone, snapshot);
    }
    else
    {
        /* The reply here queues the next read at once, so the connection stays usable after an
           unknown request. */
        replyError (client, "unknown request");
    }

    g_free (request);
}

static void readNextRequest (Client* client)
{
    /* The stop characters "" with length 1 make the zero byte the only delimiter. read_upto leaves
       that byte in the stream, which is why requestRead reads one extra byte. */
    g_data_input_stream_read_upto_async (client->input, "", 1, G_PRIORITY_DEFAULT, NULL, requestRead, client);
}

/* Called for each new connection. Each connection gets its own Client and its own read chain. The
   extra reference keeps the connection alive after the signal handler returns, and TRUE marks it
   as handled. */
static gboolean incoming (GSocketService* service, GSocketConnection* connection, GObject* source, gpointer data)
{
    (void)service;
    (void)source;
    (void)data;

    Client* client = g_new0 (Client, 1);
    client->connection = g_object_ref (connection);
    client->input = g_data_input_stream_new (g_io_stream_get_input_stream (G_IO_STREAM (connection)));
    readNextRequest (client);
    return TRUE;
}

/* Depth-first search of the widget tree. It returns the first web view met, taking children in
   list order, or NULL if there is none. */
static WebKitWebView* findWebView (GtkWidget* widget)
{
    if (WEBKIT_IS_WEB_VIEW (widget))
        return WEBKIT_WEB_VIEW (widget);

    if (!GTK_IS_CONTAINER (widget))
        return NULL;

    WebKitWebView* found = NULL;
    GList* children = gtk_container_get_children (GTK_CONTAINER (widget));

    for (GList* child = children; child != NULL && found == NULL; child = child->next)
        found = findWebView (GTK_WIDGET (child->data));

    /* The list from gtk_container_get_children belongs to the caller; the widgets in it do not, so
       only the list is freed. */
    g_list_free (children);
    return found;
}

/* Without QUILLOW_PAGE_PROBE_SOCKET set, nothing is served. */
static void startService (void)
{
    const char* path = g_getenv ("QUILLOW_PAGE_PROBE_SOCKET");

    if (path == NULL)
        return;

    /* Removes a socket file left from an earlier run, since binding to a path that exists fails. */
    g_unlink (path);

    GSocketService* service = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new (path);

    /* The incoming handler is connected, and the service started, only once the address has been
       added. */
    if (g_socket_listener_add_address (G_SOCKET_LISTENER (service), address, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, NULL, NULL, NULL))
    {
        g_signal_connect (service, "incoming", G_CALLBACK (incoming), NULL);
        g_socket_service_start (service);
    }

    g_object_unref (address);
}

/* A timer callback run every 20 ms. It scans all top-level windows for a web view; once one is
   found, it starts the socket service and removes the timer. */
static gboolean lookForWebView (gpointer data)
{
    (void)data;
    GList* toplevels = gtk_window_list_toplevels();

    for (GList* window = toplevels; window != NULL && probeView == NULL; window = window->next)
        probeView = findWebView (GTK_WIDGET (window->data));

    g_list_free (toplevels);

    if (probeView != NULL)
    {
        startService();
        return G_SOURCE_REMOVE;
    }

    /* Processes without a web view stop looking after a minute. */
    return ++probeLookups < 3000 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

/* The entry point GTK calls on loading the module. The web view may not exist yet, so the search
   runs from a 20 ms timer on the main loop. */
G_MODULE_EXPORT void gtk_module_init (gint* argc, gchar*** argv)
{
    (void)argc;
    (void)argv;
    g_timeout_add (20, lookForWebView, NULL);
}
