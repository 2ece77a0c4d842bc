import { useEffect, useState } from 'react';

import { backendReadLimitMs } from './timeLimit';

interface Connection {
  isWebSocketConnected: boolean;
}

/** What is asked of the backend client: its connection now, and each change. */
export interface ConnectionWatch {
  connectionState(): Connection;
  subscribeToConnectionState(listener: (state: Connection) => void): () => void;
}

/**
 * True while the backend client has had no connection for longer than the read
 * time limit: a start, a reconnect or a moment's drop are not worth a word.
 * Turns false as soon as the connection is back.
 */
export function useBackendOffline(client: ConnectionWatch | undefined): boolean {
  const [offline, setOffline] = useState(false);
  useEffect(() => {
    if (!client) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const follow = ({ isWebSocketConnected }: Connection) => {
      if (isWebSocketConnected) {
        if (timer !== null) clearTimeout(timer);
        timer = null;
        setOffline(false);
      } else if (timer === null) {
        timer = setTimeout(() => setOffline(true), backendReadLimitMs);
      }
    };
    follow(client.connectionState());
    const stop = client.subscribeToConnectionState(follow);
    return () => {
      stop();
      if (timer !== null) clearTimeout(timer);
    };
  }, [client]);
  return offline;
}
