import { httpRouter } from "convex/server";
import { authComponent, createAuth, LAUNCHER_ORIGIN } from "./auth";
import { launcherUpdate } from "./updates";

const http = httpRouter();

authComponent.registerRoutes(http, createAuth, {
  cors: { allowedOrigins: [LAUNCHER_ORIGIN] },
});

http.route({ pathPrefix: "/updates/launcher/", method: "GET", handler: launcherUpdate });

export default http;
