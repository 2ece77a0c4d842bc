import { lastPlayedText, playtimeSummary, playtimeText } from './playtime';

describe('playtime texts', () => {
  test.each([
    { seconds: 0, text: 'Less than a minute played' },
    { seconds: 59, text: 'Less than a minute played' },
    { seconds: 60, text: '1 min played' },
    { seconds: 3599, text: '59 min played' },
    { seconds: 3600, text: '1 h 0 min played' },
    { seconds: 12 * 3600 + 5 * 60 + 59, text: '12 h 5 min played' },
    { seconds: 1000 * 3600, text: '1000 h 0 min played' },
  ])('$seconds s', ({ seconds, text }) => expect(playtimeText(seconds)).toBe(text));

  // Local calendar days, whatever the hour: 00:10 after 23:50 is another day.
  const at = (day: number, hour: number, minute = 0) => new Date(2026, 2, day, hour, minute).getTime();
  test.each([
    { name: 'an hour ago', last: at(20, 11), now: at(20, 12), text: 'Last played today' },
    { name: 'twenty minutes ago, past midnight', last: at(19, 23, 50), now: at(20, 0, 10), text: 'Last played yesterday' },
    { name: 'a day and a half ago', last: at(18, 23), now: at(20, 12), text: 'Last played 2 days ago' },
    { name: 'six days ago', last: at(14, 9), now: at(20, 12), text: 'Last played 6 days ago' },
    {
      name: 'a week ago',
      last: at(13, 9),
      now: at(20, 12),
      text: `Last played on ${new Date(at(13, 9)).toLocaleDateString(undefined, { day: 'numeric', month: 'short', year: 'numeric' })}`,
    },
    { name: 'a clock behind the record', last: at(21, 9), now: at(20, 12), text: 'Last played today' },
  ])('$name', ({ last, now, text }) => expect(lastPlayedText(last / 1000, now)).toBe(text));

  test('a program never seen running has no line', () => {
    expect(playtimeSummary(undefined, at(20, 12))).toBeNull();
    expect(playtimeSummary({ seconds: 0, last_played: 0 }, at(20, 12))).toBeNull();
    expect(playtimeSummary({ seconds: 7500, last_played: at(20, 9) / 1000 }, at(20, 12))).toBe(
      '2 h 5 min played · Last played today',
    );
  });
});
