import type { ChannelMessage } from './nativeUpdater';

/** Turns the install's messages into a whole percent (halves up); 0 while the size is unknown. */
export function percentTracker(onPercent: (percent: number) => void) {
  let total = 0;
  let received = 0;
  return (message: ChannelMessage) => {
    if (message.event === 'Started') {
      total = message.data.contentLength ?? 0;
    } else if (message.event === 'Progress') {
      received += message.data.chunkLength;
      onPercent(total > 0 ? Math.floor((received / total) * 100 + 0.5) : 0);
    }
  };
}
